// Browser test harness: starts one vestrano-testhost per test file (its own
// port, token and project folder) and drives Debian's Chromium headless
// through playwright-core, one fresh profile per browser, 1320 × 840.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = dirname(fileURLToPath(import.meta.url));
export const buildDir = resolve(process.env.VESTRANO_BUILD_DIR ?? join(here, '../../../build'));
export const screenshotDir = join(buildDir, 'screenshots');
const hostBinary = join(buildDir, 'bin/vestrano-testhost');
const chromiumPath = process.env.VESTRANO_CHROMIUM ?? '/usr/bin/chromium';

export const viewport = { width: 1320, height: 840 };

// Starts a test host; `port` 0 lets it choose; `args` go to it as well, and
// `env` adds to its environment (and its solver's). Resolves once it is ready.
export async function startHost({ port = 0, args = [], env = {} } = {}) {
  const child = spawn(hostBinary, ['--port', String(port), '--exit-on-stdin-eof', ...args], {
    stdio: ['pipe', 'pipe', 'pipe'],
    env: { ...process.env, ...env },
  });
  let stderr = '';
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  const ready = await new Promise((resolveReady, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.on('line', (line) => {
      const m = /^vestrano-testhost ready port=(\d+) token=([0-9a-f]+)$/.exec(line);
      if (m) resolveReady({ port: Number(m[1]), token: m[2] });
    });
    child.on('exit', (code) => reject(new Error('el anfitrión terminó (' + code + '): ' + stderr)));
  });
  const base = 'http://127.0.0.1:' + ready.port;
  // Each call on a connection of its own. The host closes a connection on
  // which no request has arrived within a second; on a loaded machine a call
  // can be that slow to leave, and then it is closed unread. A call closed
  // before any answer was never run, so it is sent again.
  const postOnce = (path, text) =>
    new Promise((resolvePost, rejectPost) => {
      const req = request(
        base + path,
        {
          method: 'POST',
          agent: false,
          headers: {
            'Content-Type': 'application/json',
            'Content-Length': Buffer.byteLength(text),
            'X-Vestrano-Token': ready.token,
          },
        },
        (res) => {
          const chunks = [];
          res.on('data', (c) => chunks.push(c));
          res.on('error', rejectPost);
          res.on('end', () => {
            try {
              resolvePost({ status: res.statusCode, value: JSON.parse(Buffer.concat(chunks).toString('utf8')) });
            } catch (e) {
              rejectPost(e);
            }
          });
        },
      );
      req.on('error', (e) => rejectPost(Object.assign(e, { unanswered: true })));
      req.end(text);
    });
  const post = async (path, body) => {
    const text = JSON.stringify(body ?? {});
    for (let attempt = 1; ; attempt++) {
      try {
        return await postOnce(path, text);
      } catch (e) {
        const closedUnread = e.unanswered && (e.code === 'ECONNRESET' || e.code === 'EPIPE');
        if (!closedUnread || attempt === 3 || child.exitCode !== null) throw e;
      }
    }
  };
  return {
    port: ready.port,
    token: ready.token,
    base,
    url: base + '/#token=' + ready.token,
    // The command's value; throws what it was rejected with.
    async invoke(name, args = {}) {
      const { status, value } = await post('/invoke/' + name, args);
      if (status !== 200) throw Object.assign(new Error('rechazado: ' + JSON.stringify(value)), { value });
      return value;
    },
    scriptDialogs: (script) => post('/script/dialogs', script),
    async stop() {
      if (child.exitCode !== null) return;
      const gone = new Promise((r) => child.once('exit', r));
      child.stdin.end();
      await gone;
    },
  };
}

// A folder of project files for one test file, removed by `done`.
export function projectFolder() {
  const dir = mkdtempSync(join(tmpdir(), 'vestrano-browser-'));
  return { dir, path: (name) => join(dir, name), done: () => rmSync(dir, { recursive: true, force: true }) };
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

// A fresh context (own storage) with the page loaded and its start-up read
// answered: get_state and project_path have both come back.
export async function openPage(browser, host, { context } = {}) {
  const ctx = context ?? (await browser.newContext({ viewport }));
  const page = await ctx.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await loadAndSettle(page, host.url);
  return { page, context: ctx, errors };
}

export async function loadAndSettle(page, url, action = 'goto') {
  const started = page.waitForResponse((r) => r.url().endsWith('/invoke/project_path'));
  if (action === 'goto') await page.goto(url);
  else await page.reload();
  await started;
  await settle(page);
}

// Loads the page again (it reads the back end's state afresh) and opens the
// timetable page on its first cell.
export async function reloadOnTimetable(page, host) {
  await loadAndSettle(page, host.url, 'reload');
  await page.locator('.nav-item', { hasText: 'Horario' }).click();
  await page.locator('.tt-cell').first().waitFor();
}

// Two animation frames: whatever the last answer triggered has rendered.
export function settle(page) {
  return page.evaluate(
    () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r()))),
  );
}

export async function screenshot(page, name) {
  mkdirSync(screenshotDir, { recursive: true });
  await page.screenshot({ path: join(screenshotDir, name + '.png') });
}

// Presses one element and moves in small steps to another, then releases:
// the pointer events a person's drag sends.
export async function dragOnto(page, from, to) {
  const a = await from.boundingBox();
  const b = await to.boundingBox();
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  for (let i = 1; i <= 8; i++) {
    await page.mouse.move(a.x + a.width / 2 + ((b.x - a.x) * i) / 8, a.y + a.height / 2 + ((b.y - a.y) * i) / 8);
  }
  await page.mouse.up();
}

export const toasts = (page) => page.locator('[data-sonner-toast]');

// Makes a new project through the page's own "Nuevo proyecto" button, the
// save dialog answering `path`, and waits until the top bar names it.
export async function newProjectByPage(page, host, path) {
  await host.scriptDialogs({ save: [path] });
  await page.getByRole('button', { name: /Nuevo proyecto/ }).click();
  const name = path.split('/').pop().replace(/\.vestrano$/, '');
  await page.locator('.topbar h1', { hasText: name }).waitFor();
}

// How long a wait for a state goes on before it counts as never coming: far
// beyond what any step takes even on a machine busy with other work, so that
// it only ends a test that would otherwise hang.
export const patience = 60000;

// Asks `read` again every 25 ms until it gives something other than
// undefined, and returns that; undefined when `patience` ran out first.
export async function untilSome(read) {
  const end = Date.now() + patience;
  for (;;) {
    const value = await read();
    if (value !== undefined) return value;
    if (Date.now() > end) return undefined;
    await new Promise((r) => setTimeout(r, 25));
  }
}

// Waits until the back end's state satisfies a condition, asking again every
// 25 ms; fails with `what` when it never does.
export async function untilState(host, check, what) {
  const s = await untilSome(async () => {
    const s = await host.invoke('get_state');
    return check(s) ? s : undefined;
  });
  if (s === undefined) assert.fail('el estado no llegó a: ' + what);
  return s;
}

// Waits until `read` of the back end's state equals `expected`, asking again
// every 25 ms; when it never does, the last reading is compared for the report.
export async function untilStateReads(host, read, expected) {
  let s;
  const found = await untilSome(async () => {
    s = await host.invoke('get_state');
    return JSON.stringify(read(s)) === JSON.stringify(expected) ? s : undefined;
  });
  if (found === undefined) assert.deepEqual(read(s), expected);
  return s;
}

// Options of a generation whose outcome does not depend on how fast or busy
// the machine is: one search worker and a fixed seed give the same
// timetables on every machine, and the longest time limit is only a bound,
// never reached, as the stand-in's search ends by itself. A test that needs a
// number of timetables asks for it with these, never with a short limit.
export const steadyOptions = ({ seed, portfolio }) => ({
  time_limit_seconds: 600,
  relative_gap_limit: 0.1,
  seed,
  workers: 1,
  portfolio,
});

// A solver script for the stand-in: every generation stores one timetable
// and then goes on searching until it is cancelled, so a test can cancel a
// run that has stored something whatever the machine's speed.
export const oneThenHold = JSON.stringify({ solve: [{ progress: 1 }, { sleep_ms: 600000 }] });

// Makes every generation the page asks for a steady one (above): the count of
// timetables and the quality's gap stay the page's own, the seed is `seed`.
export async function steadyGenerations(page, seed = 7) {
  await page.route('**/invoke/generate', (route) => {
    const body = route.request().postDataJSON();
    const { time_limit_seconds, workers } = steadyOptions({ seed });
    body.opts = { ...body.opts, time_limit_seconds, workers, seed };
    return route.continue({ postData: JSON.stringify(body) });
  });
}

// Opens a page of the sidebar and waits for its card's title.
export async function openTab(page, name, title) {
  await page.locator('.nav-item', { hasText: name }).click();
  await page.locator('.card-head h2', { hasText: title }).waitFor();
}

// Adds rows to a resource table through its draft row, then waits until the
// back end holds that many in `list`.
export async function addByDraft(page, host, names, list) {
  for (const name of names) {
    await page.getByRole('button', { name: '＋ Añadir' }).click();
    const field = page.locator('.draft-row input');
    await field.fill(name);
    await field.press('Enter');
    await page.locator('.draft-row').waitFor({ state: 'detached' });
  }
  await untilState(host, (s) => s[list].length === names.length, names.length + ' en ' + list);
}
