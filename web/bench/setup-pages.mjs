// Setup pages benchmark, never a test: with the benchmarks' large school open
// in a test host, measures in headless Chromium
//  - the activities page painted after its tab click (teacher axis, busiest teacher),
//  - an availability click until the refreshed matrix is painted,
//  - a keystroke in the entity search over every activity,
//  - the work of each animation frame while a timeline block is dragged, and
//    how many React commits the drag causes before its release.
//
//   node bench/setup-pages.mjs BUILD_DIR [RUNS]
// BUILD_DIR needs bin/vestrano-testhost and bin/vestrano-bench-school.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const buildDir = resolve(process.argv[2] ?? '../build-bench');
const runs = Number(process.argv[3] ?? 5);
process.env.VESTRANO_BUILD_DIR = buildDir;
const { launchBrowser, startHost, viewport } = await import('../tests/browser/harness.mjs');

const dir = mkdtempSync(join(tmpdir(), 'vestrano-bench-'));
const school = join(dir, 'Escuela grande.vestrano');
execFileSync(join(buildDir, 'bin/vestrano-bench-school'), [school]);
const [host, browser] = await Promise.all([startHost(), launchBrowser()]);
await host.invoke('open_project', { path: school });
const state = await host.invoke('get_state');

// Counts React commits and times every animation frame callback.
function probe() {
  window.__commits = 0;
  window.__frames = [];
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = {
    supportsFiber: true,
    renderers: new Map(),
    inject: () => 1,
    onCommitFiberRoot: () => void window.__commits++,
    onCommitFiberUnmount: () => {},
    onPostCommitFiberRoot: () => {},
    checkDCE: () => {},
  };
  const raf = window.requestAnimationFrame.bind(window);
  window.__timeFrames = false;
  window.requestAnimationFrame = (cb) =>
    raf((t) => {
      const start = performance.now();
      cb(t);
      if (window.__timeFrames) window.__frames.push(performance.now() - start);
    });
}

// Time from an action in the page to the frame after the condition holds.
const timed = (page, action, condition) =>
  page.evaluate(
    ({ action, condition }) =>
      new Promise((done) => {
        const holds = new Function('return (' + condition + ')');
        const t0 = performance.now();
        new Function(action)();
        const check = () => {
          if (holds()) requestAnimationFrame(() => done(performance.now() - t0));
          else setTimeout(check, 0);
        };
        check();
      }),
    { action, condition },
  );

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const p95 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * 0.95))];

const load = new Map();
for (const a of state.activities) if (a.teacher_id) load.set(a.teacher_id, (load.get(a.teacher_id) ?? 0) + 1);
const busiest = state.teachers.find((t) => t.id === [...load].sort((a, b) => b[1] - a[1])[0][0]);

const tabPaint = [];
const availClick = [];
const keystroke = [];
const frames = [];
const commits = [];
for (let i = 0; i < runs; i++) {
  const context = await browser.newContext({ viewport });
  await context.addInitScript(probe);
  const page = await context.newPage();
  await page.goto(host.url);
  await page.locator('.topbar h1', { hasText: state.project.name }).waitFor();

  // Activities: the busiest teacher, then away and back.
  await page.locator('.nav-item', { hasText: 'Sesiones' }).click();
  await page.getByRole('button', { name: 'Por profesor' }).click();
  await page.locator('.ss-trigger').click();
  await page.locator('.ss-search').fill(busiest.name);
  await page.locator('.ss-search').press('Enter');
  await page.locator('.ss-current', { hasText: busiest.name }).waitFor();
  await page.locator('.nav-item', { hasText: 'Aulas' }).click();
  await page.locator('.card-head h2', { hasText: 'Aulas' }).waitFor();
  tabPaint.push(
    await timed(
      page,
      "[...document.querySelectorAll('.nav-item')].find((b) => b.textContent === 'Sesiones').click()",
      "document.querySelectorAll('table.activities tbody tr[draggable]').length > 0",
    ),
  );

  // Availability of the first teacher: one click until the matrix shows it.
  await page.locator('.nav-item', { hasText: 'Disponibilidad' }).click();
  await page.locator('.avail-cell').first().waitFor();
  const before = await page.locator('.avail-cell').nth(i).getAttribute('class');
  availClick.push(
    await timed(
      page,
      `document.querySelectorAll('.avail-cell')[${i}].click()`,
      `document.querySelectorAll('.avail-cell')[${i}].className !== ${JSON.stringify(before)}`,
    ),
  );

  // A keystroke in the search over every activity.
  await page.locator('.seg button', { hasText: 'Sesiones' }).click();
  await page.locator('.ss-trigger').click();
  // Event timing: each key's input-to-next-paint duration; only those over
  // 16 ms are reported by the browser, so none reported means all within it.
  await page.evaluate(() => {
    window.__keys = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) if (['keydown', 'keypress', 'input', 'keyup'].includes(e.name)) window.__keys.push(e.duration);
    }).observe({ type: 'event', durationThreshold: 16 });
  });
  await page.locator('.ss-search').pressSequentially('mate', { delay: 30 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 50)))));
  keystroke.push(Math.max(0, ...(await page.evaluate(() => window.__keys))));
  await page.locator('.ss-search').press('Escape');

  // A timeline drag on the distribution page.
  await page.locator('.nav-item', { hasText: 'Distribución' }).click();
  const block = page.locator('.timeline .tl-block:not(.tl-break) .tl-block-body').first();
  await block.waitFor();
  const box = await block.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.evaluate(() => {
    window.__frames = [];
    window.__timeFrames = true;
    window.__commitsAtStart = window.__commits;
  });
  for (let k = 1; k <= 60; k++) await page.mouse.move(box.x + box.width / 2 + k * 3, box.y + box.height / 2);
  const drag = await page.evaluate(() => {
    window.__timeFrames = false;
    return { frames: window.__frames, commits: window.__commits - window.__commitsAtStart };
  });
  frames.push(...drag.frames);
  commits.push(drag.commits);
  await page.evaluate(() => window.dispatchEvent(new PointerEvent('pointercancel')));
  await page.mouse.up();
  await context.close();
}

const ms = (x) => x.toFixed(1) + ' ms';
console.log('activities page painted after the tab click (teacher axis, ' + busiest.name + '): median ' + ms(median(tabPaint)) + ' (goal ≤ 150 ms)');
console.log('availability click to refreshed matrix: median ' + ms(median(availClick)) + ' (goal ≤ 100 ms)');
console.log(
  'search keystroke over ' + state.activities.length + ' activities: slowest key, input to next paint: ' +
    (Math.max(...keystroke) === 0 ? 'every key within 16 ms' : 'median ' + ms(median(keystroke))) + ' (goal ≤ 16 ms)',
);
console.log('timeline drag: frame work p95 ' + ms(p95(frames)) + ' over ' + frames.length + ' frames (goal ≤ 16 ms); React commits during the drags: ' + commits.join(', '));

await browser.close();
await host.stop();
rmSync(dir, { recursive: true, force: true });
