// A drop's verdict with the real back end, stand-in solver and real pointer
// drags, on an afternoon school and a full secondary school at the four
// window sizes: a refused and a warned drop each leave one verdict, which
// covers no cell of the week and whose button is on top where it is drawn;
// choosing another timetable, or leaving "Horario", takes it away; no card
// carries a tooltip under the pointer while a session is dragged.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  launchBrowser,
  openPage,
  projectFolder,
  reloadOnTimetable,
  screenshot,
  settle,
  startHost,
  steadyOptions,
  toasts,
  untilState,
} from './harness.mjs';

let host, browser, files, session;
const sizes = [
  { width: 960, height: 600 },
  { width: 1024, height: 700 },
  { width: 1320, height: 840 },
  { width: 1366, height: 768 },
];
// The grid scrolls by itself within this distance of its edges (edgeScroll).
const edgeZone = 46;

before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

// A project of its own with `portfolio` timetables of the built-in example.
async function openExample(id, portfolio = 1) {
  await host.invoke('create_project', { path: files.path(id + '-' + portfolio + '.vestrano') });
  await host.invoke('import_builtin_example', { id, replace: true });
  await host.invoke('generate', { opts: steadyOptions({ seed: 7, portfolio }) });
  await reloadOnTimetable(session.page, host);
}

// The part of the grid in sight: inside its scrolling box, below its day
// headers, inside the page's own scrolling box and the window.
const seenBox = (page) =>
  page.evaluate(() => {
    const grid = document.querySelector('.tt-grid').getBoundingClientRect();
    const wrap = document.querySelector('.schedule-wrap').getBoundingClientRect();
    const head = document.querySelector('.tt-head').getBoundingClientRect();
    return {
      top: Math.max(grid.top, wrap.top, head.bottom),
      bottom: Math.min(grid.bottom, wrap.bottom, innerHeight),
      left: Math.max(grid.left, wrap.left, head.left + 60),
      right: Math.min(grid.right, wrap.right, innerWidth),
    };
  });

// Every verdict's box against every cell of the week as far as it is in
// sight, and each verdict button against what is on top at its centre.
const verdictLayout = (page) =>
  page.evaluate(() => {
    const grid = document.querySelector('.tt-grid').getBoundingClientRect();
    const wrap = document.querySelector('.schedule-wrap').getBoundingClientRect();
    const head = document.querySelector('.tt-head').getBoundingClientRect();
    const clip = {
      left: Math.max(grid.left, wrap.left),
      right: Math.min(grid.right, wrap.right, innerWidth),
      top: Math.max(grid.top, wrap.top, head.top),
      bottom: Math.min(grid.bottom, wrap.bottom, innerHeight),
    };
    const cut = (r, c) => ({
      left: Math.max(r.left, c.left),
      right: Math.min(r.right, c.right),
      top: Math.max(r.top, c.top),
      bottom: Math.min(r.bottom, c.bottom),
    });
    const meets = (a, b) => {
      const c = cut(a, b);
      return c.right - c.left > 0.5 && c.bottom - c.top > 0.5;
    };
    const cells = [...document.querySelectorAll('.tt-cell, .tt-empty, .tt-break, .tt-day-name')]
      .map((e) => ({ what: (e.dataset.day ?? '') + ' ' + (e.dataset.period ?? e.textContent), box: cut(e.getBoundingClientRect(), clip) }))
      .filter((c) => c.box.right > c.box.left && c.box.bottom > c.box.top);
    return [...document.querySelectorAll('.tt-verdict')].map((v) => {
      const box = v.getBoundingClientRect();
      return {
        text: v.querySelector('.tt-verdict-text').textContent,
        kind: v.classList.contains('refused') ? 'refused' : 'warned',
        box: box.toJSON(),
        inWindow: box.top >= 0 && box.left >= 0 && box.bottom <= innerHeight && box.right <= innerWidth,
        covered: cells.filter((c) => meets(box, c.box)).map((c) => c.what),
        buttons: [...v.querySelectorAll('button')].map((b) => {
          const r = b.getBoundingClientRect();
          const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return { label: b.textContent, onTop: !!top && (top === b || b.contains(top)) };
        }),
      };
    });
  });

const checkMove = (sessionId, dayId, periodId, swapWith) =>
  host.invoke('relocate_session', { sessionId, dayId, periodId, commit: false, swapWith });

// A drop in sight, clear of the edges where the grid scrolls by itself, that
// the back end refuses (`refused`) or only warns about. Targets nearest the
// bottom right first: the corner where verdicts used to lie over the week.
async function findDrop(page, refused, skip) {
  const box = await seenBox(page);
  const inner = { top: box.top + edgeZone, bottom: box.bottom - edgeZone, left: box.left + 8, right: box.right - 8 };
  const cells = await page.locator('.tt-cell, .tt-empty').evaluateAll((els) =>
    els.map((e) => {
      const r = e.getBoundingClientRect();
      return {
        day: e.dataset.day,
        period: e.dataset.period,
        session: e.dataset.sessionId ?? null,
        locked: e.classList.contains('locked'),
        x: r.left + r.width / 2,
        y: r.top + r.height / 2,
      };
    }),
  );
  const seen = cells.filter((c) => c.y > inner.top && c.y < inner.bottom && c.x > inner.left && c.x < inner.right);
  const sources = seen.filter((c) => c.session && !c.locked);
  const targets = [...seen].sort((a, b) => b.x + b.y - (a.x + a.y));
  for (const t of targets) {
    for (const s of sources) {
      if (s === t || skip.has(s.session + '>' + t.day + t.period)) continue;
      const r = (await checkMove(s.session, t.day, t.period, t.session)).report;
      const ok = refused ? r.hard_blockers.length > 0 : r.hard_blockers.length === 0 && r.soft_warnings.length > 0;
      if (ok) {
        skip.add(s.session + '>' + t.day + t.period);
        return { from: s, to: t, text: refused ? r.hard_blockers.join(' ') : 'Incumple: ' + r.soft_warnings.join(' · ') };
      }
    }
  }
  return null;
}

// A person's drag from one point to another; `during` runs with the session
// held over the target, before the release.
async function drag(page, from, to, during) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (let i = 1; i <= 8; i++) await page.mouse.move(from.x + ((to.x - from.x) * i) / 8, from.y + ((to.y - from.y) * i) / 8);
  const seen = during ? await during() : undefined;
  await page.mouse.up();
  return seen;
}

// The elements under a point that carry a tooltip, innermost first.
const titlesAt = (page, x, y) =>
  page.evaluate(([px, py]) => {
    const out = [];
    for (let e = document.elementFromPoint(px, py); e; e = e.parentElement) if (e.hasAttribute('title')) out.push(e.title);
    return out;
  }, [x, y]);

async function dropAndLook(page, refused, skip, name) {
  const drop = await findDrop(page, refused, skip);
  assert.ok(drop, (refused ? 'a refused' : 'a warned') + ' drop in sight');
  const duringDrag = await drag(page, drop.from, drop.to, () => titlesAt(page, drop.to.x, drop.to.y));
  assert.deepEqual(duringDrag, [], 'tooltips under the pointer during the drag');
  await page.locator('.tt-verdict', { hasText: drop.text }).waitFor();
  await page.locator('.relocate-overlay').waitFor({ state: 'detached' });
  assert.deepEqual(await titlesAt(page, drop.to.x, drop.to.y), [], 'tooltips under the pointer after the drop, before it moves');
  // Away from the verdict: nothing of it is hovered.
  await page.mouse.move(4, 4);
  await settle(page);
  const verdicts = await verdictLayout(page);
  await screenshot(page, name);
  assert.equal(verdicts.length, 1, 'one verdict: ' + JSON.stringify(verdicts.map((v) => v.text)));
  const [v] = verdicts;
  assert.equal(v.text, drop.text);
  assert.equal(v.kind, refused ? 'refused' : 'warned');
  assert.deepEqual(v.covered, [], 'cells under the verdict ' + JSON.stringify(v.box));
  assert.ok(v.inWindow, 'the verdict in the window ' + JSON.stringify(v.box));
  assert.deepEqual(v.buttons, [
    { label: refused ? 'Buscar reorganización' : 'Aceptar cambio', onTop: true },
    { label: '✕', onTop: true },
  ]);
  // Verdicts are not toasts.
  assert.equal(await toasts(page).count(), 0);
}

for (const example of ['case1_academia', 'ies_completo']) {
  test(`${example}: at every size a refused then a warned drop leave one verdict, clear of the week, its buttons on top`, async () => {
    const { page, errors } = session;
    await openExample(example);
    const skip = new Set();
    const pageOverflow = () => page.locator('.schedule-wrap').evaluate((e) => e.scrollHeight - e.clientHeight);
    // What the grid's box could still grow before it scrolls inside.
    const gridSlack = () =>
      page.locator('.tt-grid').evaluate((e) => parseFloat(getComputedStyle(e).maxHeight) - e.getBoundingClientRect().height);
    for (const size of sizes) {
      await page.setViewportSize(size);
      await page.locator('.schedule-wrap').evaluate((e) => (e.scrollTop = 0));
      await settle(page);
      const without = (await pageOverflow()) + Math.max(0, await gridSlack());
      const tag = `results-verdict-${example}-${size.width}x${size.height}`;
      await dropAndLook(page, true, skip, tag + '-refused');
      await dropAndLook(page, false, skip, tag + '-warned');
      // The grid gave the verdict its room: the page is no longer than
      // without it, but for what the grid was short of its largest height.
      assert.ok((await pageOverflow()) <= without + 2, 'the page grew at ' + size.width + 'x' + size.height + ': ' + without + ' → ' + (await pageOverflow()));
      await page.locator('.tt-verdict button', { hasText: '✕' }).click();
      assert.equal(await page.locator('.tt-verdict').count(), 0);
    }
    // Tooltips are back once the pointer moves over a card.
    const card = page.locator('.tt-cell').first();
    await card.hover();
    assert.notEqual(await card.getAttribute('title'), null);
    assert.deepEqual(errors, []);
  });
}

test('choosing another timetable, or leaving "Horario", takes the verdict away for good', async () => {
  const { page, errors } = session;
  await page.setViewportSize({ width: 1320, height: 840 });
  await openExample('case1_academia', 2);
  assert.equal((await host.invoke('get_state')).schedules.length, 2);
  const skip = new Set();
  await dropAndLook(page, true, skip, 'results-verdict-before-choosing');
  // Another timetable from the portfolio: no verdict, and none when the
  // first one is chosen again.
  const first = (await host.invoke('get_state')).project.active_schedule_id;
  const choose = async (notId) => {
    await page.locator('.pf-trigger').click();
    await page.locator('.pf-card:not(.active)').first().click();
    await page.locator('.pf-pop').waitFor({ state: 'detached' });
    const s = await untilState(host, (x) => x.project.active_schedule_id !== notId, 'otro horario activo');
    await page.locator('.tt-cell').first().waitFor();
    await settle(page);
    return s.project.active_schedule_id;
  };
  const second = await choose(first);
  assert.equal(await page.locator('.tt-verdict').count(), 0);
  assert.equal(await page.getByRole('button', { name: 'Buscar reorganización' }).count(), 0);
  assert.equal(await choose(second), first);
  assert.equal(await page.locator('.tt-verdict').count(), 0);
  assert.equal(await page.getByRole('button', { name: 'Buscar reorganización' }).count(), 0);
  // A warned drop, then another page and back: none is left.
  await dropAndLook(page, false, skip, 'results-verdict-before-leaving');
  await page.locator('.nav-item', { hasText: 'Profesores' }).click();
  await page.locator('.nav-item.active', { hasText: 'Profesores' }).waitFor();
  assert.equal(await page.locator('.tt-verdict').count(), 0);
  assert.equal(await page.getByRole('button', { name: 'Aceptar cambio' }).count(), 0);
  await page.locator('.nav-item', { hasText: 'Horario' }).click();
  await page.locator('.tt-cell').first().waitFor();
  await settle(page);
  assert.equal(await page.locator('.tt-verdict').count(), 0);
  assert.deepEqual(errors, []);
});
