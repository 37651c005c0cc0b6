// Results-pages benchmark, never a test: with the largest built-in example
// (the benchmarks' large school is not solvable) open in a test host and
// BATCHES generated batches of 5 timetables, measures
// in headless Chromium a timetable drag (event work per pointer move, p95),
// drop to refreshed grid, opening the portfolio, four comparison panes
// painted, and, while a run streams timetables, the longest task and how
// soon typing is answered. The drop and the portfolio run from the user's
// action as the page received it (the time stamp of its pointerup or click
// event) to the first paint showing the result; the figure from before
// Playwright's own click or mouse-up (its actionability checks wait for the
// element to be still over animation frames) is printed beside it.
//
//   node bench/results.mjs BUILD_DIR [BATCHES]
// BUILD_DIR needs bin/vestrano-testhost. BENCH_PROJECT=FILE keeps the
// generated project for later runs (see below); BENCH_LIMIT sets each run's
// time limit in seconds.
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const buildDir = resolve(process.argv[2] ?? '../build-bench');
const batches = Number(process.argv[3] ?? 20);
process.env.VESTRANO_BUILD_DIR = buildDir;
const { launchBrowser, startHost } = await import('../tests/browser/harness.mjs');

const dir = mkdtempSync(join(tmpdir(), 'vestrano-bench-'));
const [host, browser] = await Promise.all([startHost(), launchBrowser()]);
const runOpts = { time_limit_seconds: Number(process.env.BENCH_LIMIT ?? 15), relative_gap_limit: 0.1, workers: 0, portfolio: 5 };
// BENCH_PROJECT names a project file kept between runs: when it exists, a
// copy of it is opened instead of generating the batches again (the slow
// part, about a minute a batch), so that runs before and after a change
// measure the very same timetables; when it does not, it is written from
// the freshly generated project.
const kept = process.env.BENCH_PROJECT ? resolve(process.env.BENCH_PROJECT) : null;
const projectPath = join(dir, 'Instituto.vestrano');
const genStart = Date.now();
const reused = kept !== null && existsSync(kept);
if (reused) {
  copyFileSync(kept, projectPath);
  await host.invoke('open_project', { path: projectPath });
} else {
  await host.invoke('create_project', { path: projectPath });
  await host.invoke('import_builtin_example', { id: 'ies_completo', replace: true });
  for (let i = 0; i < batches; i++) {
    const r = await host.invoke('generate', { opts: { ...runOpts, seed: i + 1 } });
    if (process.env.BENCH_DEBUG) console.log(r.status, (await host.invoke('get_state')).sessions.length);
  }
  if (kept) execFileSync('sqlite3', [projectPath, `.backup '${kept.replaceAll("'", "''")}'`]);
}
const genSeconds = (Date.now() - genStart) / 1000;

function probe() {
  window.__bench = { longTasks: [], events: [], input: {} };
  // The user's action as the page received it: the time stamp of the last
  // pointerup and click (the clock of performance.now()). The
  // figures run from there, so Playwright's own work before it delivers the
  // input (actionability checks over animation frames, CDP round trips) is
  // not counted.
  for (const type of ['pointerup', 'click']) {
    window.addEventListener(type, (e) => (window.__bench.input[type] = e.timeStamp), { capture: true });
  }
  // Room for every call's timing, which the drop's breakdown reads.
  performance.setResourceTimingBufferSize(100000);
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__bench.longTasks.push({ start: e.startTime, duration: e.duration });
  }).observe({ type: 'longtask', buffered: true });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) window.__bench.events.push({ name: e.name, start: e.startTime, duration: e.duration });
  }).observe({ type: 'event', durationThreshold: 16, buffered: true });
}

const context = await browser.newContext({ viewport: { width: 1320, height: 1300 } });
await context.addInitScript(probe);
const page = await context.newPage();
await page.goto(host.url);
await page.locator('.nav-item', { hasText: 'Horario' }).click();
await page.locator('.tt-cell').first().waitFor();
const now = () => page.evaluate(() => performance.now());
const frame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
// Arms an in-page watch: the moment (after the next paint) when the
// condition first holds; read it with `doneAt`. Playwright's own polling
// would add its intervals to the figures.
const watchFor = (condition) =>
  page.evaluate((src) => {
    const holds = new Function('return (' + src + ')()');
    window.__doneAt = null;
    const check = () => {
      if (window.__doneAt === null && holds()) {
        obs.disconnect();
        requestAnimationFrame(() => setTimeout(() => (window.__doneAt = performance.now()), 0));
      }
    };
    const obs = new MutationObserver(check);
    obs.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  }, condition.toString());
const doneAt = async () => {
  await page.waitForFunction(() => window.__doneAt !== null);
  return page.evaluate(() => window.__doneAt);
};
// When the page received the latest `type` input event (see probe).
const inputAt = (type) => page.evaluate((t) => window.__bench.input[t], type);
const since = async (t0, names) =>
  (await page.evaluate(() => window.__bench)).events.filter((e) => e.start >= t0 && names.includes(e.name));

// Portfolio opened: click to the panel painted.
await watchFor(() => document.querySelector('.pf-card') !== null);
let t0 = await now();
await page.locator('.pf-trigger').click();
const portfolioDone = await doneAt();
const portfolioMs = portfolioDone - (await inputAt('click'));
// The old figure, from before Playwright's click, kept for comparison.
const portfolioFromScriptMs = portfolioDone - t0;
await page.keyboard.press('Escape');

// A drag across the week: pointer moves whose event work passed 16 ms.
const src = page.locator('.tt-cell:not(.locked)').first();
const sessionId = await src.getAttribute('data-session-id');
// A cell that breaks nothing, else one that breaks only preferences (then
// the time runs from "Aceptar cambio").
let target = null;
let softTarget = null;
for (const cell of await page.locator('.tt-empty').all()) {
  const r = await host.invoke('relocate_session', {
    sessionId,
    dayId: await cell.getAttribute('data-day'),
    periodId: await cell.getAttribute('data-period'),
    commit: false,
    swapWith: null,
  });
  if (r.report.hard_blockers.length > 0) continue;
  if (r.report.soft_warnings.length === 0) {
    target = cell;
    break;
  }
  softTarget ??= cell;
}
// The search above leaves the back end's last judgement on this very
// timetable, which the page's own check of the drop would reuse; a user's
// first drop has none. A write that changes nothing (a card's star set to
// what it is) makes the drop's check judged afresh.
{
  const { schedules } = await host.invoke('get_state');
  const card = schedules[0];
  await host.invoke('set_schedule_favorite', { scheduleId: card.id, favorite: card.favorite });
}
const askedFirst = !target && !!softTarget;
target ??= softTarget;
const a = await src.boundingBox();
const grid = await page.locator('.tt-grid').boundingBox();
t0 = await now();
await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
await page.mouse.down();
const steps = 120;
for (let i = 1; i <= steps; i++) {
  await page.mouse.move(grid.x + (grid.width * i) / steps, grid.y + 40 + ((grid.height - 80) * ((i * 7) % steps)) / steps);
}
const slowMoves = await since(t0, ['pointermove']);
let dropMs = null;
let dropFromScriptMs = null;
let commitMs = null;
let dropParts = null;
// The commit call's own time, request to answer, as the browser saw it.
const commitCall = { start: 0, end: 0 };
page.on('request', (r) => {
  if (r.url().endsWith('/invoke/relocate_session') && r.postDataJSON().commit === true) commitCall.start = Date.now();
});
page.on('response', (r) => {
  if (r.url().endsWith('/invoke/relocate_session') && r.request().postDataJSON().commit === true) commitCall.end = Date.now();
});
if (target) {
  const b = await target.boundingBox();
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 4 });
  const dayId = await target.getAttribute('data-day');
  const periodId = await target.getAttribute('data-period');
  const landed = new Function(
    `return () => document.querySelector('.tt-cell[data-day="${dayId}"][data-period="${periodId}"]') !== null && !document.querySelector('.relocate-overlay')`,
  )();
  if (askedFirst) {
    await page.mouse.up();
    const accept = page.getByRole('button', { name: 'Aceptar cambio' });
    await accept.waitFor();
    await watchFor(landed);
    t0 = await now();
    await accept.click();
  } else {
    await watchFor(landed);
    t0 = await now();
    await page.mouse.up();
  }
  const answered = await doneAt();
  const input = await inputAt(askedFirst ? 'click' : 'pointerup');
  dropMs = answered - input;
  dropFromScriptMs = answered - t0;
  commitMs = commitCall.end - commitCall.start;
  // Where the drop's time went, from the page's own resource timings: each
  // call request to answer, and the paint after the last answer.
  const calls = await page.evaluate(
    (from) =>
      performance
        .getEntriesByType('resource')
        .filter((e) => e.startTime >= from && e.name.includes('/invoke/'))
        .map((e) => ({ name: e.name.slice(e.name.lastIndexOf('/') + 1), start: e.startTime, end: e.responseEnd })),
    t0,
  );
  if (process.env.BENCH_DEBUG) {
    console.log(sessionId, dayId + '|' + periodId);
    for (const c of calls) console.log(`  ${c.name} ${Math.round(c.start - t0)}..${Math.round(c.end - t0)} ms`);
  }
  const relocates = calls.filter((c) => c.name === 'relocate_session');
  const state = calls.find((c) => c.name === 'get_state');
  const span = (c) => (c ? c.end - c.start : null);
  const checkCall = askedFirst ? null : relocates[0];
  const applyCall = relocates[askedFirst ? 0 : 1];
  dropParts = {
    check: span(checkCall),
    apply: span(applyCall),
    get_state: span(state),
    render: state ? answered - Math.max(...calls.map((c) => c.end)) : null,
    // The page's own time between the calls: from the input to the first
    // call sent, and from each answer to the next call sent.
    gaps: [
      (checkCall ?? applyCall)?.start - input,
      checkCall && applyCall ? applyCall.start - checkCall.end : null,
      applyCall && state ? state.start - applyCall.end : null,
    ],
  };
} else {
  await page.mouse.up();
}

// Four panes: the active one and three others chosen from the cards.
await page.locator('.pf-trigger').click();
const others = page.locator('.pf-card:not(.active)');
for (let i = 0; i < 3; i++) {
  await others.nth(i).hover();
  if (i === 2) {
    await watchFor(() => document.querySelectorAll('.cmp-pane .tt-wrap').length === 4);
    t0 = await now();
  }
  await others.nth(i).getByTitle('Comparar este horario').click();
}
const panesMs = (await doneAt()) - t0;
await page.keyboard.press('Escape');
await page.getByRole('button', { name: 'Salir de comparación' }).click();

// A run streaming timetables while the user types.
await page.locator('#gen-count').fill('5');
t0 = await now();
await page.getByRole('button', { name: '⚡ Generar' }).click();
await page.locator('.gen-progress').waitFor();
const typingStart = await now();
while (await page.locator('.gen-progress').count()) {
  await page.locator('.schedule-controls label').click();
  await page.keyboard.type('1');
  await page.waitForTimeout(50);
}
const runTasks = (await page.evaluate(() => window.__bench)).longTasks.filter((t) => t.start >= t0).map((t) => t.duration);
const typing = await since(typingStart, ['keydown', 'keypress', 'keyup', 'input', 'click']);

await browser.close();
await host.stop();
rmSync(dir, { recursive: true, force: true });

const p95 = (xs) => (xs.length ? [...xs].sort((x, y) => x - y)[Math.floor(xs.length * 0.95)] : 0);
const fmt = (x) => (x === null ? 'n/d' : Math.round(x) + ' ms');
const made = reused ? 'opened from ' + kept : 'generated in ' + genSeconds.toFixed(0) + ' s';
console.log('results pages: ies_completo, ' + batches + ' batches of 5 (' + made + ')');
console.log('  drag, pointer moves over 16 ms  ' + slowMoves.length + ' of ' + steps + ', p95 ' + fmt(p95(slowMoves.map((e) => e.duration))) + '   (goal ≤ 16 ms; 0 = none over 16 ms)');
console.log('  drop to refreshed grid          ' + fmt(dropMs) + '   (goal ≤ 150 ms)' + (askedFirst ? ' [from "Aceptar cambio"]' : ''));
console.log('    from before Playwright acted  ' + fmt(dropFromScriptMs));
console.log('    of which the commit call      ' + fmt(commitMs));
if (dropParts) {
  console.log(
    '    in the page: check ' + fmt(dropParts.check) + ', apply ' + fmt(dropParts.apply) + ', get_state ' +
      fmt(dropParts.get_state) + ', answer to painted grid ' + fmt(dropParts.render),
  );
  const [toFirst, toApply, toState] = dropParts.gaps.map((x) => (x === undefined || Number.isNaN(x) ? null : x));
  console.log(
    '    between: input to first call ' + fmt(toFirst) + ', check answer to apply ' + fmt(toApply) +
      ', apply answer to get_state ' + fmt(toState),
  );
}
console.log('  portfolio opened                ' + fmt(portfolioMs) + '   (goal ≤ 100 ms)');
console.log('    from before Playwright acted  ' + fmt(portfolioFromScriptMs));
console.log('  four panes painted              ' + fmt(panesMs) + '   (goal ≤ 300 ms)');
console.log('  run streaming, longest task     ' + fmt(runTasks.length ? Math.max(...runTasks) : 0) + '   (goal ≤ 50 ms; 0 = none over 50 ms)');
console.log('  typing during the run answered  ' + fmt(typing.length ? Math.max(...typing.map((e) => e.duration)) : 0) + '   (goal ≤ 100 ms; 0 = under 16 ms)');
