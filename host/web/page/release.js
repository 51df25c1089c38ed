// The page's build and its updates: the service worker that keeps the page for offline visits,
// and whether the host now has a newer build than this open page (its files are named by their
// contents, so an older page asks for files a newer deploy no longer has).
export const NEWER_VERSION = 'a newer version is here: reload';

const BUILD_META = /<meta name="gravel-moon-build" content="([^"]*)">/;
const ownBuild = () => document.querySelector('meta[name="gravel-moon-build"]')?.content ?? '';

// Once the page has loaded, so that its own files come first.
export function keepForOffline() {
  if (!('serviceWorker' in navigator) || ownBuild() === '') return;
  window.addEventListener('load', () => {
    navigator.serviceWorker.register('service_worker.js').catch((error) => {
      console.info(`the page will not play offline: ${error.message}`);
    });
  }, { once: true });
}

// True when the host's index.html is of another build than this page's (false when it cannot
// be asked, as offline).
export async function newerBuildHere() {
  try {
    const response = await fetch('./', { cache: 'no-store' });
    if (!response.ok) return false;
    const build = BUILD_META.exec(await response.text())?.[1] ?? '';
    return build !== '' && build !== ownBuild();
  } catch {
    return false;
  }
}
