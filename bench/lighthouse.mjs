// The built page through Lighthouse in Debian's chromium, as a phone (Lighthouse's default: a
// mid-range phone on a slow 4G network, simulated) and as a desktop (its desktop preset): the
// four category scores (performance, accessibility, best practices, SEO) of each and the page's
// Cumulative Layout Shift, with the audits that cost a category points and the elements that
// moved. Goal: 100 in every category of both, so nothing in the page moves while it loads.
//
//   node bench/lighthouse.mjs [PAGE_FOLDER]      (default build/web-page)
//
// Exit status 0 when every score is 100, 1 otherwise; with BENCH_SHORT=1 (as CI runs it) the
// scores are printed but not judged, and only a run that fails fails.
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

import '../tests/web/run_folder.mjs'; // Chromium's temporary files go with the run
import * as chromeLauncher from 'chrome-launcher';
import lighthouse from 'lighthouse';
import desktopConfig from 'lighthouse/core/config/desktop-config.js';

import { serveFolder } from '../tests/web/static_server.mjs';
import { goalsStatus } from './bench_mode.mjs';

const CATEGORIES = ['performance', 'accessibility', 'best-practices', 'seo'];
const CHROMIUM = '/usr/bin/chromium';
const sourceRoot = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const folder = resolve(process.argv[2] ?? join(sourceRoot, 'build/web-page'));

// What cost `category` points: its weighted audits that did not pass, with their values.
function shortfalls(lhr, category) {
  return lhr.categories[category].auditRefs
    .filter((ref) => ref.weight > 0 && lhr.audits[ref.id].score !== null && lhr.audits[ref.id].score < 1)
    .map((ref) => {
      const audit = lhr.audits[ref.id];
      const where = (audit.details?.items ?? []).map((item) => item.node?.selector).filter(Boolean).slice(0, 4);
      return `${ref.id} (score ${audit.score}${audit.displayValue ? `, ${audit.displayValue}` : ''}` +
             `${where.length > 0 ? `: ${where.join(', ')}` : ''})`;
    });
}

// The elements that moved while the page loaded, with their share of the shift.
function moved(lhr) {
  const items = lhr.audits['layout-shifts']?.details?.items ?? [];
  return items.map((item) => `${item.node?.selector ?? item.node?.snippet ?? 'an element'} (${item.score.toFixed(4)})`);
}

async function audit(url, port, label, config) {
  const { lhr } = await lighthouse(url, { port, output: 'json', logLevel: 'error' }, config);
  if (lhr.runtimeError) throw new Error(`${label}: ${lhr.runtimeError.code}: ${lhr.runtimeError.message}`);
  const scores = Object.fromEntries(CATEGORIES.map((c) => [c, Math.round(lhr.categories[c].score * 100)]));
  const cls = lhr.audits['cumulative-layout-shift'].numericValue;
  console.log(`${label.padEnd(8)} ${CATEGORIES.map((c) => `${c} ${scores[c]}`).join('  ')}  CLS ${cls.toFixed(3)}`);
  for (const category of CATEGORIES) {
    if (scores[category] < 100) console.log(`  ${category}: ${shortfalls(lhr, category).join('; ')}`);
  }
  const elements = moved(lhr);
  if (elements.length > 0) console.log(`  moved: ${elements.join('; ')}`);
  return CATEGORIES.every((c) => scores[c] === 100);
}

async function main() {
  if (!existsSync(join(folder, 'index.html'))) throw new Error(`${folder} holds no built page (cmake --preset web)`);
  if (!existsSync(CHROMIUM)) throw new Error(`${CHROMIUM} is missing (apt-get install chromium)`);
  const server = await serveFolder(folder);
  const chrome = await chromeLauncher.launch({ chromePath: CHROMIUM, chromeFlags: ['--headless=new', '--no-sandbox'] });
  try {
    console.log(`Lighthouse on ${folder}`);
    const phone = await audit(server.url, chrome.port, 'mobile', undefined);
    const desktop = await audit(server.url, chrome.port, 'desktop', desktopConfig);
    const all = phone && desktop;
    console.log(all ? 'every score is 100' : 'not every score is 100');
    return all;
  } finally {
    await chrome.kill();
    await server.close();
  }
}

main().then((all) => process.exit(goalsStatus(all)), (error) => {
  console.error(error.message);
  process.exit(1);
});
