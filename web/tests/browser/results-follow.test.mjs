// The timetable page follows the back end's active timetable, with real
// pointer drags on a full secondary school: a warned drop accepted while a
// five-timetable run goes on, then the run's end, after which the page draws
// the timetable the run made active and a clean drag applies; the run's
// progress never counts the copy nor more than asked. A refused drop, then
// "Comparar este horario": the verdict goes and nothing changes.
//
// The run is made deterministic: a first host with the real stand-in solver
// gives one timetable of the school; the host under test answers with that
// timetable, its first one at once and the other four only when the test
// says so (the script waits for a file).
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { launchBrowser, openPage, projectFolder, reloadOnTimetable, screenshot, settle, startHost, toasts, untilState } from './harness.mjs';

let host, browser, files, session, gate, lastGate;
const asked = 5;

// One timetable of ies_completo as the solver sends it.
async function oneTimetable() {
  const real = await startHost();
  try {
    await real.invoke('create_project', { path: files.path('origen.vestrano') });
    await real.invoke('import_builtin_example', { id: 'ies_completo', replace: true });
    await real.invoke('generate', { opts: { time_limit_seconds: 5, relative_gap_limit: 0.1, seed: 7, workers: 0, portfolio: 1 } });
    const state = await real.invoke('get_state');
    assert.ok(state.sessions.length > 0, 'the real solver placed the school');
    return state.sessions.map((s) => ({ activity: s.activity_id, day: s.day_id, period: s.period_id, room: s.room_id, supports: s.supports }));
  } finally {
    await real.stop();
  }
}

before(async () => {
  files = projectFolder();
  browser = await launchBrowser();
  const sessions = await oneTimetable();
  gate = files.path('seguir');
  lastGate = files.path('terminar');
  const solution = (index) => ({ index, status: 'FEASIBLE', sessions });
  const script = {
    // The setup's own run: one timetable, made active.
    'id:gen-1': [{ result: { schema: 1, status: 'FEASIBLE', solutions: [solution(0)] } }],
    // The run under test: its first timetable at once, the rest when told,
    // and its end (which makes its first timetable active) when told again.
    'id:gen-2': [
      { reply: { kind: 'progress', solution: solution(0) } },
      { wait_file: gate },
      ...[1, 2, 3, 4].map((i) => ({ reply: { kind: 'progress', solution: solution(i) } })),
      { wait_file: lastGate },
      { result: { schema: 1, status: 'FEASIBLE', solutions: [{ index: 0, sessions: [] }] } },
    ],
  };
  const scriptPath = files.path('motor.json');
  writeFileSync(scriptPath, JSON.stringify(script));
  process.env.VESTRANO_ENGINE_SCRIPT = '@' + scriptPath;
  try {
    host = await startHost();
  } finally {
    delete process.env.VESTRANO_ENGINE_SCRIPT;
  }
  session = await openPage(browser, host);
  await host.invoke('create_project', { path: files.path('ies.vestrano') });
  await host.invoke('import_builtin_example', { id: 'ies_completo', replace: true });
  await host.invoke('generate', { opts: { time_limit_seconds: 5, relative_gap_limit: 0.1, seed: 7, workers: 0, portfolio: 1 } });
  await reloadOnTimetable(session.page, host);
});
after(async () => {
  for (const g of [gate, lastGate]) if (g && !existsSync(g)) writeFileSync(g, '');
  await browser?.close();
  await host?.stop();
  files?.done();
});

// The grid scrolls by itself within this distance of its edges.
const edgeZone = 46;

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

// A drop in sight whose check answers as `kind` says: 'refused' (a hard
// rule), 'warned' (preferences only) or 'clean' (nothing at all; never a
// swap of two sessions of one activity, which changes nothing).
async function findDrop(page, kind) {
  const activityOf = new Map((await host.invoke('get_state')).sessions.map((x) => [x.id, x.activity_id]));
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
  for (const t of seen) {
    for (const s of sources) {
      if (s === t || (t.session && activityOf.get(t.session) === activityOf.get(s.session))) continue;
      const args = { sessionId: s.session, dayId: t.day, periodId: t.period, commit: false, swapWith: t.session };
      const r = (await host.invoke('relocate_session', args)).report;
      const hard = r.hard_blockers.length > 0;
      const soft = r.soft_warnings.length > 0;
      const fits = kind === 'refused' ? hard : kind === 'warned' ? !hard && soft : !hard && !soft;
      if (fits) return { from: s, to: t, text: hard ? r.hard_blockers.join(' ') : soft ? 'Incumple: ' + r.soft_warnings.join(' · ') : '' };
    }
  }
  return null;
}

async function drag(page, from, to) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (let i = 1; i <= 8; i++) await page.mouse.move(from.x + ((to.x - from.x) * i) / 8, from.y + ((to.y - from.y) * i) / 8);
  await page.mouse.up();
}

// What the page draws: the bar's name and the ids of the sessions on screen.
const drawn = (page) =>
  page.evaluate(() => ({
    bar: document.querySelector('.pf-trigger-label')?.textContent ?? null,
    ids: [...document.querySelectorAll('.tt-cell[data-session-id]')].map((e) => e.dataset.sessionId),
  }));

// The bar's name of the back end's active timetable, without its date.
const activeLabel = (state) => state.schedules.find((s) => s.id === state.project.active_schedule_id)?.label ?? 'Horario';

async function assertDrawsActive(page, what) {
  const state = await host.invoke('get_state');
  await page.locator('.pf-trigger-label', { hasText: activeLabel(state) + ' · ' }).waitFor({ timeout: 10000 });
  await settle(page);
  const d = await drawn(page);
  assert.ok(d.bar.startsWith(activeLabel(state) + ' · '), what + ': the bar reads ' + d.bar);
  const known = new Set(state.sessions.map((s) => s.id));
  assert.ok(d.ids.length > 0, what + ': sessions drawn');
  assert.deepEqual(d.ids.filter((id) => !known.has(id)), [], what + ': sessions drawn that the active timetable lacks');
  return state;
}

test('a warned drop accepted during a five-timetable run; after the run the page draws its active timetable and a clean drag applies', async () => {
  const { page, errors } = session;
  const before = await assertDrawsActive(page, 'before the run');
  const oldBatch = before.batches[0].id;

  // Every phase and count the progress shows, in order.
  await page.evaluate(() => {
    window.__progress = [];
    new MutationObserver(() => {
      const spin = document.querySelector('.gp-spin')?.textContent?.trim();
      const hint = document.querySelector('.gp-hint')?.textContent;
      const last = window.__progress.at(-1);
      if (spin && hint && (!last || last.spin !== spin || last.hint !== hint)) window.__progress.push({ spin, hint });
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  await page.locator('#gen-count').fill(String(asked));
  await page.getByRole('button', { name: '⚡ Generar' }).click();
  await page.locator('.gp-hint', { hasText: '1/5 horarios' }).waitFor({ timeout: 30000 });

  // A warned drop on the week drawn, accepted while the run waits.
  const drop = await findDrop(page, 'warned');
  assert.ok(drop, 'a warned drop in sight');
  await drag(page, drop.from, drop.to);
  await page.locator('.tt-verdict', { hasText: drop.text }).waitFor();
  await page.getByRole('button', { name: 'Aceptar cambio' }).click();
  const withCopy = await untilState(
    host,
    (s) => s.schedules.find((x) => x.id === s.project.active_schedule_id)?.source === 'fork',
    'the copy active',
  );
  assert.match(activeLabel(withCopy), /\(copia\)$/);
  await assertDrawsActive(page, 'after accepting the move');
  assert.equal((await host.invoke('generation_status')).running, true, 'the run still goes on');
  await settle(page);
  assert.equal(await page.locator('.gp-hint').textContent(), '1/5 horarios · sigue pudiendo explorar los ya generados');
  assert.match(await page.locator('.gp-spin').innerText(), /Generando horario 2 de 5…/);
  await screenshot(page, 'results-follow-copy-during-run');

  // The run stores the other four, and the page has read them all...
  writeFileSync(gate, '');
  await untilState(host, (s) => s.schedules.filter((x) => x.batch_id !== oldBatch).length === asked, 'the five stored');
  await page.locator('.gp-spin', { hasText: 'Finalizando…' }).waitFor({ timeout: 10000 });
  await page.locator('.pf-summary', { hasText: '7 en 2 lotes' }).waitFor({ timeout: 10000 });
  await assertDrawsActive(page, 'with the five stored');
  // ...before the run ends.
  writeFileSync(lastGate, '');
  await page.getByRole('button', { name: '⚡ Generar' }).waitFor({ timeout: 30000 });
  const ended = await assertDrawsActive(page, 'after the run');
  const active = ended.schedules.find((s) => s.id === ended.project.active_schedule_id);
  assert.equal(active.label, 'Horario 1', 'the run makes its first timetable active');
  assert.notEqual(active.batch_id, oldBatch);
  assert.equal(active.source, 'solver');
  await screenshot(page, 'results-follow-after-run');

  const seen = await page.evaluate(() => window.__progress);
  for (const { spin, hint } of seen) {
    const k = Number(hint.split('/')[0]);
    assert.ok(k >= 0 && k <= asked && hint.startsWith(k + '/5 horarios'), 'counted: ' + hint);
    const phase = k >= asked ? 'Finalizando…' : k > 0 ? `Generando horario ${k + 1} de 5…` : 'Generando primer horario de 5…';
    assert.equal(spin, phase, 'phase of ' + hint);
  }
  const ks = seen.map((p) => Number(p.hint.split('/')[0]));
  assert.deepEqual([...ks].sort((a, b) => a - b), ks, 'k never goes back: ' + seen.map((p) => p.hint).join(' | '));

  // A clean drag now applies to the timetable drawn.
  const clean = await findDrop(page, 'clean');
  assert.ok(clean, 'a clean drop in sight');
  const moved = ended.sessions.find((s) => s.id === clean.from.session);
  assert.ok(moved, 'the dragged session belongs to the active timetable');
  await drag(page, clean.from, clean.to);
  const after = await untilState(
    host,
    (s) =>
      s.project.active_schedule_id !== ended.project.active_schedule_id &&
      s.sessions.some((x) => x.activity_id === moved.activity_id && x.day_id === clean.to.day && x.period_id === clean.to.period),
    'the session in its new cell, on a copy of the run\'s timetable',
  );
  assert.equal(after.schedules.find((s) => s.id === after.project.active_schedule_id)?.label, 'Horario 1 (copia)');
  await assertDrawsActive(page, 'after the clean drag');
  await settle(page);
  assert.equal(await page.locator('.tt-verdict').count(), 0);
  assert.equal(await toasts(page).count(), 0);
  assert.deepEqual(errors, []);
});

test('a refused drop, then "Comparar este horario": no verdict, nothing changed', async () => {
  const { page, errors } = session;
  for (const size of [{ width: 1366, height: 768 }, { width: 960, height: 600 }]) {
    await page.setViewportSize(size);
    await page.locator('.schedule-wrap').evaluate((e) => (e.scrollTop = 0));
    await settle(page);
    const drop = await findDrop(page, 'refused');
    assert.ok(drop, 'a refused drop in sight');
    await drag(page, drop.from, drop.to);
    await page.locator('.tt-verdict', { hasText: drop.text }).waitFor();
    await page.getByRole('button', { name: 'Buscar reorganización' }).waitFor();
    const before = await host.invoke('get_state');

    await page.locator('.pf-trigger').click();
    await page.locator('.pf-pop').waitFor();
    const card = page.locator('.pf-card:not(.active)').first();
    await card.hover();
    await card.getByTitle('Comparar este horario').click();
    await page.locator('.cmp-pane').nth(1).waitFor();
    await page.keyboard.press('Escape');
    await page.locator('.pf-pop').waitFor({ state: 'detached' });
    await page.locator('.cmp-pane .tt-cell').first().waitFor();
    await settle(page);
    assert.deepEqual(await page.locator('.cmp-ro').allTextContents(), ['solo lectura', 'solo lectura']);
    assert.equal(await page.locator('.tt-verdict').count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Buscar reorganización' }).count(), 0);
    await screenshot(page, `results-follow-compare-${size.width}x${size.height}`);
    const after = await host.invoke('get_state');
    assert.equal(after.project.active_schedule_id, before.project.active_schedule_id);
    assert.deepEqual(after.sessions, before.sessions);
    assert.equal(after.schedules.length, before.schedules.length);

    await page.getByRole('button', { name: 'Salir de comparación' }).click();
    await page.locator('.cmp-pane').first().waitFor({ state: 'detached' });
    await page.locator('.tt-cell').first().waitFor();
    await settle(page);
    await screenshot(page, `results-follow-timetable-${size.width}x${size.height}`);
  }
  assert.deepEqual(errors, []);
});
