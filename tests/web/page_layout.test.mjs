// The page's layout in Chromium, Firefox and WebKit (GM_BROWSER picks one; all three without it)
// at a desktop's, a laptop's, a tablet's and a phone's sizes, upright and on their side, down to
// 320 × 480: the help opens within the page, above the bar (what does not fit scrolls, its
// heading and the first keys in view, the button that closes it not covered), and the bar holds
// still: from 0:00 to 1:44, paused and playing, the seek bar's ends, its chapters and every
// control stay where they are, all of them inside the page, and the time is shown whole, on a
// phone too. GM_LAYOUT_SCREENSHOTS=FOLDER keeps a screenshot of each size, playing, help open.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { missingBuild, paths, waitForState } from './browser.mjs';
import { ENGINES, launchBrowser, missingEngine } from './engines.mjs';
import { serveFolder } from './static_server.mjs';

const engines = process.env.GM_BROWSER ? [process.env.GM_BROWSER] : ENGINES;
const missing = missingBuild('page');
const screenshots = process.env.GM_LAYOUT_SCREENSHOTS;

const VIEWPORTS = [
  { width: 1920, height: 1080 }, { width: 1280, height: 900 }, { width: 768, height: 1024 },
  { width: 390, height: 844 }, { width: 844, height: 390 }, { width: 320, height: 480 }, { width: 480, height: 320 },
];
// The MiniBrowser's toolbar keeps its window at least about 450 pixels wide.
const WEBKIT_NARROWEST = 450;
const SLACK = 0.5; // px: rounding between layouts of the same boxes

let server;
before(async () => {
  if (!missing) server = await serveFolder(paths.page);
});
after(async () => server?.close());

async function openPage(browser, viewport, query) {
  const page = await browser.newPage(viewport);
  await page.goto(new URL(query, server.url).href);
  return page;
}

// The help's box, its heading's and its first table row's, how far it scrolls, where its end is
// once scrolled to it, the bar's top and what is on top at the middle of the help button.
const helpLayout = (page) => page.evaluate(() => {
  const box = (element) => {
    const r = element.getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
  };
  const help = document.getElementById('help');
  const seen = {
    viewport: { width: innerWidth, height: innerHeight },
    help: box(help), title: box(document.getElementById('help-title')),
    firstRow: box(help.querySelector('tr')), overflowY: getComputedStyle(help).overflowY,
    scrollHeight: help.scrollHeight, clientHeight: help.clientHeight,
    scrollWidth: help.scrollWidth, clientWidth: help.clientWidth,
    barTop: document.getElementById('bar').getBoundingClientRect().top,
  };
  help.scrollTop = help.scrollHeight;
  seen.endScrolled = box(help.lastElementChild);
  help.scrollTop = 0;
  const button = document.getElementById('help-button').getBoundingClientRect();
  seen.atHelpButton = document.elementFromPoint(button.left + button.width / 2, button.top + button.height / 2)?.id;
  return seen;
});

// The bar as it is now: the page's state, time and run's length (as the page gives them), the boxes of its controls (those shown) and
// of the chapters, the time's text and whether it is cut, and the page's own width.
const barLayout = (page) => page.evaluate(() => {
  const box = (element) => {
    const r = element.getBoundingClientRect();
    return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
  };
  const shown = (element) => element.getClientRects().length > 0 && getComputedStyle(element).visibility !== 'hidden';
  const bar = document.getElementById('bar');
  const status = document.getElementById('status');
  const controls = {};
  for (const element of bar.querySelectorAll('button, input, #status')) {
    if (!element.closest('#marks') && shown(element)) controls[element.id] = box(element);
  }
  return {
    state: document.documentElement.dataset.state, time: document.documentElement.dataset.time ?? null,
    length: document.documentElement.dataset.length ?? null,
    viewport: { width: innerWidth, height: innerHeight }, pageWidth: document.documentElement.scrollWidth,
    bar: box(bar), controls, marks: box(document.getElementById('marks')),
    chapters: [...document.querySelectorAll('#marks .chapter')].map((mark) => ({ start: mark.dataset.start, ...box(mark) })),
    status: { shown: shown(status), text: status.textContent, cut: status.scrollWidth > status.clientWidth + 1 },
  };
});

const near = (a, b) => Math.abs(a - b) <= SLACK;
const sameBox = (a, b) => ['left', 'right', 'top', 'bottom'].every((side) => near(a[side], b[side]));
const text = (b) => `${b.left.toFixed(1)}…${b.right.toFixed(1)} × ${b.top.toFixed(1)}…${b.bottom.toFixed(1)}`;

// Every control shown is inside the page and inside the bar; the page is no wider than its
// viewport; the time is shown whole.
function barFits(seen, when) {
  const { width, height } = seen.viewport;
  assert.ok(seen.pageWidth <= width, `${when}: the page is ${seen.pageWidth} px wide in a ${width} px viewport`);
  for (const [id, b] of Object.entries(seen.controls)) {
    assert.ok(b.left >= -SLACK && b.right <= width + SLACK && b.top >= seen.bar.top - SLACK && b.bottom <= height + SLACK,
      `${when}: #${id} at ${text(b)} is not inside the bar (${text(seen.bar)})`);
  }
  assert.ok(seen.status.shown && 'status' in seen.controls, `${when}: the time is not shown`);
  assert.ok(seen.status.text.length > 0, `${when}: the time is empty`);
  assert.ok(!seen.status.cut, `${when}: the time '${seen.status.text}' is cut`);
}

// Nothing in the bar has moved from `first` to `later`: the controls (the seek bar's ends among
// them), the chapters' row, and each chapter while the run's length is the same.
function barHeldStill(first, later, when) {
  assert.deepEqual(Object.keys(later.controls).sort(), Object.keys(first.controls).sort(), `${when}: the controls shown`);
  for (const [id, b] of Object.entries(first.controls)) {
    assert.ok(sameBox(b, later.controls[id]), `${when}: #${id} moved from ${text(b)} to ${text(later.controls[id])}`);
  }
  assert.ok(sameBox(first.marks, later.marks), `${when}: the chapters' row moved from ${text(first.marks)} to ${text(later.marks)}`);
  if (first.length !== later.length) return;
  for (const chapter of first.chapters) {
    const there = later.chapters.find((c) => c.start === chapter.start);
    if (!there) continue;
    assert.ok(sameBox(chapter, there), `${when}: the chapter at ${chapter.start} s moved from ${text(chapter)} to ${text(there)}`);
  }
}

for (const engine of engines) {
  const unable = missing ?? missingEngine(engine);

  describe(`${engine}: the help and the bar at every size`, { skip: unable ?? false }, () => {
    let browser;
    before(async () => {
      browser = await launchBrowser(engine, { autoplay: true });
    });
    after(async () => browser?.close());

    for (const viewport of VIEWPORTS) {
      const size = `${viewport.width} × ${viewport.height}`;
      const tooNarrow = engine === 'webkit' && viewport.width < WEBKIT_NARROWEST
        ? `the MiniBrowser's window is at least about ${WEBKIT_NARROWEST} px wide` : false;

      test(`${size}: the help opens inside the page above the bar, its heading and first keys in view, and what does not fit scrolls`, { skip: tooNarrow }, async () => {
        const page = await openPage(browser, viewport, '?t=5&paused');
        await waitForState(page, ['paused'], 120000);
        await page.click('#help-button');
        await page.waitFor(() => !document.getElementById('help').hidden);
        const seen = await helpLayout(page);
        const { help, title, firstRow } = seen;
        assert.ok(help.top >= 0 && help.left >= 0 && help.right <= seen.viewport.width + SLACK,
          `the help at ${text(help)} is not inside the ${size} page`);
        assert.ok(help.bottom <= seen.barTop + SLACK, `the help reaches ${help.bottom.toFixed(1)} px, over the bar at ${seen.barTop.toFixed(1)}`);
        for (const [what, b] of [['heading', title], ['first row of keys', firstRow]]) {
          assert.ok(b.top >= help.top && b.bottom <= help.bottom + SLACK, `its ${what} at ${text(b)} is outside the help at ${text(help)}`);
        }
        if (seen.scrollHeight > seen.clientHeight + 1) {
          assert.match(seen.overflowY, /^(auto|scroll)$/, 'the help is taller than its box and does not scroll');
          assert.ok(seen.endScrolled.bottom <= help.bottom + SLACK,
            `scrolled to its end, the help's last part still ends at ${seen.endScrolled.bottom.toFixed(1)} px, below ${help.bottom.toFixed(1)}`);
        }
        assert.ok(seen.scrollWidth <= seen.clientWidth + 1, `the help is ${seen.scrollWidth} px wide inside ${seen.clientWidth}`);
        assert.equal(seen.atHelpButton, 'help-button', 'the help button, which closes the help, is not covered');
        assert.deepEqual(page.problems, []);
        await page.close();
      });

      test(`${size}: the bar holds still from 0:00 to 1:44, paused and playing, inside the page, with the time shown whole`, { skip: tooNarrow }, async () => {
        const page = await openPage(browser, viewport, '?t=0&paused');
        await waitForState(page, ['paused'], 120000);
        const start = await barLayout(page);
        barFits(start, 'paused at 0:00');
        await page.goto(new URL('?t=104&paused', server.url).href);
        await waitForState(page, ['paused'], 120000);
        const late = await barLayout(page);
        barFits(late, 'paused at 1:44');
        barHeldStill(start, late, 'from 0:00 to 1:44');
        await page.click('#play');
        await waitForState(page, ['playing']);
        const seen = [];
        for (const by of [104.5, 105.5]) {
          await page.waitFor((s) => Number(document.documentElement.dataset.time) >= s, by, { timeout: 60000 });
          seen.push(await barLayout(page));
        }
        for (const playing of seen) {
          assert.equal(playing.state, 'playing');
          barFits(playing, `playing at ${playing.time} s`);
          barHeldStill(late, playing, `from paused at 1:44 to playing at ${playing.time} s`);
        }
        assert.notEqual(seen[1].status.text, late.status.text, 'the time went on');
        if (screenshots) {
          await page.click('#help-button');
          await page.screenshot(join(screenshots, `${engine}-${viewport.width}x${viewport.height}.png`));
        }
        assert.deepEqual(page.problems, []);
        await page.close();
      });
    }
  });
}
