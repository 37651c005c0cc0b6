// Page benchmark, never a test: with the benchmarks' large school open in a
// test host, measures in headless Chromium the page load (first paint of the
// frame, and the project shown) and a full refresh (open the recent entry:
// read, parse, apply, render): its longest task and how soon a click made
// while the answer is applied is answered.
//
//   node bench/page-load.mjs BUILD_DIR [RUNS] [TAB...]
// BUILD_DIR needs bin/vestrano-testhost and bin/vestrano-bench-school. The
// refresh is measured on each TAB named (sidebar labels; by default the
// first one, "Distribución"), so each page can see what a refresh costs it.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const buildDir = resolve(process.argv[2] ?? '../build-bench');
const runs = Number(process.argv[3] ?? 5);
const tabs = process.argv.length > 4 ? process.argv.slice(4) : ['Distribución'];
process.env.VESTRANO_BUILD_DIR = buildDir;
const { launchBrowser, startHost, viewport } = await import('../tests/browser/harness.mjs');

const dir = mkdtempSync(join(tmpdir(), 'vestrano-bench-'));
const school = join(dir, 'Escuela grande.vestrano');
execFileSync(join(buildDir, 'bin/vestrano-bench-school'), [school]);

const [host, browser] = await Promise.all([startHost(), launchBrowser()]);
await host.invoke('open_project', { path: school });
const name = (await host.invoke('get_state')).project.name;

// Installed before the page's own script: long tasks, slow events, and the
// moment the project's name is on screen.
function probe({ projectName, recentPath }) {
  window.__bench = { longTasks: [], events: [], projectShown: null };
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__bench.longTasks.push({ start: e.startTime, duration: e.duration });
  }).observe({ type: 'longtask', buffered: true });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) {
      window.__bench.events.push({ name: e.name, start: e.startTime, duration: e.duration, delay: e.processingStart - e.startTime });
    }
  }).observe({ type: 'event', durationThreshold: 16, buffered: true });
  const watch = new MutationObserver(() => {
    const h1 = document.querySelector('.topbar h1');
    if (h1 && h1.textContent === projectName) {
      watch.disconnect();
      requestAnimationFrame(() => setTimeout(() => (window.__bench.projectShown = performance.now()), 0));
    }
  });
  watch.observe(document, { subtree: true, childList: true, characterData: true });
  if (!localStorage.getItem('vestrano.recentProjects')) {
    localStorage.setItem('vestrano.recentProjects', JSON.stringify([{ path: recentPath, name: projectName, savedAt: 1 }]));
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const loads = [];
const shown = [];
const refresh = new Map(tabs.map((t) => [t, { tasks: [], inputs: [] }]));
for (let i = 0; i < runs; i++) {
  for (const tab of tabs) {
    const context = await browser.newContext({ viewport });
    await context.addInitScript(probe, { projectName: name, recentPath: school });
    const page = await context.newPage();
    await page.goto(host.url);
    await page.waitForFunction(() => window.__bench.projectShown !== null);
    if (tab === tabs[0]) {
      loads.push(await page.evaluate(() => performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? null));
      shown.push(await page.evaluate(() => window.__bench.projectShown));
    }
    await page.getByRole('button', { name: tab, exact: true }).click();
    await page.locator('.nav-item.active', { hasText: tab }).waitFor();
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 200))));

    // Full refresh through the recent entry; a click on the current tab
    // (which costs nothing itself) lands as the state answer arrives, while
    // the page parses, applies and renders it.
    const t0 = await page.evaluate(() => performance.now());
    const answered = page.waitForResponse((r) => r.url().endsWith('/invoke/get_state'));
    const done = page.waitForResponse((r) => r.url().endsWith('/invoke/project_path'));
    await page.locator('.recent-item').click();
    await answered;
    await page.locator('.nav-item.active').click();
    await done;
    await page.locator('.toast-loading').waitFor({ state: 'detached' });
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 100))));
    const b = await page.evaluate(() => window.__bench);
    const tasks = b.longTasks.filter((t) => t.start >= t0).map((t) => t.duration);
    const clicks = b.events.filter((e) => e.start >= t0 && ['click', 'pointerdown', 'pointerup'].includes(e.name));
    refresh.get(tab).tasks.push(tasks.length ? Math.max(...tasks) : 0);
    refresh.get(tab).inputs.push(clicks.length ? Math.max(...clicks.map((e) => e.duration)) : 0);
    await context.close();
  }
}

await browser.close();
await host.stop();
rmSync(dir, { recursive: true, force: true });

const fmt = (x) => (x === null ? 'n/d' : Math.round(x) + ' ms');
console.log('page: large school (' + name + '), ' + runs + ' loads, medians');
console.log('  first paint of the frame      ' + fmt(median(loads)) + '   (goal ≤ 400 ms)');
console.log('  project shown                 ' + fmt(median(shown)) + '   (goal ≤ 400 ms)');
for (const [tab, r] of refresh) {
  console.log('  full refresh on "' + tab + '": longest task ' + fmt(median(r.tasks)) + ' (goal ≤ 50 ms; 0 = none over 50 ms),' +
    ' click answered in ' + fmt(median(r.inputs)) + ' (goal ≤ 100 ms; 0 = under 16 ms)');
}
