// A swap that changes nothing, through the page with the real back end and
// stand-in solver: in ies_completo, 1º SMR A, one session of "Sistemas
// Operativos Monopuesto" dragged onto another of the same subject (same
// teachers, same room) asks nothing, shows no verdict, and leaves every cell
// and the portfolio as they were.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  dragOnto,
  launchBrowser,
  openPage,
  projectFolder,
  reloadOnTimetable,
  screenshot,
  settle,
  startHost,
  steadyOptions,
  toasts,
} from './harness.mjs';

let host, browser, files, session;
const opts = steadyOptions({ seed: 7, portfolio: 1 });

before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
  const { page } = session;
  // Tall enough for the whole week: both cells of the drag on screen.
  await page.setViewportSize({ width: 1320, height: 1300 });
  await host.invoke('create_project', { path: files.path('Intercambio.vestrano') });
  await host.invoke('import_builtin_example', { id: 'ies_completo', replace: true });
  await host.invoke('generate', { opts });
  await reloadOnTimetable(page, host);
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

// Every placed session as what a cell holds, in one comparable text.
const week = (s) =>
  s.sessions
    .map((x) => [x.activity_id, x.day_id, x.period_id, x.room_id, [...x.supports].sort().join('+'), x.locked].join('|'))
    .sort();

test('a session dropped on another of its activity with the same teachers and room: applied without a question, same cells', async () => {
  const { page, errors } = session;
  const before = await host.invoke('get_state');
  const group = before.groups.find((g) => g.name === '1º SMR A');
  const subject = before.subjects.find((s) => s.name === 'Sistemas Operativos Monopuesto');
  const activity = before.activities.find((a) => a.group_id === group.id && a.subject_id === subject.id);
  const days = new Map(before.days.map((d) => [d.id, d.position]));
  const own = before.sessions
    .filter((s) => s.activity_id === activity.id && !s.locked)
    .sort((a, b) => days.get(a.day_id) - days.get(b.day_id) || a.period_id.localeCompare(b.period_id));
  const same = (a, b) => a.room_id === b.room_id && [...a.supports].sort().join() === [...b.supports].sort().join();
  // Two of its sessions on two days, holding the same teachers and room.
  let pair = null;
  for (const a of own) for (const b of own) if (!pair && a.day_id !== b.day_id && same(a, b)) pair = [a, b];
  assert.ok(pair, 'two sessions of the subject on two days with the same room');
  const [from, onto] = pair;

  await page.locator('.view-bar .ss-trigger').click();
  await page.getByRole('option', { name: group.name, exact: true }).click();
  await page.locator('.ss-current', { hasText: group.name }).waitFor();
  await page.locator('.tt-grid').evaluate((e) => e.scrollIntoView({ block: 'start' }));
  await settle(page);

  const calls = [];
  page.on('response', async (r) => {
    if (!r.url().endsWith('/invoke/relocate_session')) return;
    calls.push({ args: JSON.parse(r.request().postData()), reply: await r.json() });
  });
  const cell = (s) => page.locator(`.tt-cell[data-session-id="${s.id}"]`);
  const refreshed = page.waitForResponse((r) => r.url().endsWith('/invoke/get_state'));
  await dragOnto(page, cell(from), cell(onto));
  await refreshed;
  await page.locator('.relocate-overlay').waitFor({ state: 'detached' });
  await settle(page);
  await screenshot(page, 'results-swap-same');

  // The check found nothing to say, and the page went straight to the apply.
  assert.equal(calls.length, 2);
  assert.deepEqual(
    calls.map((c) => [c.args.commit, c.args.swapWith]),
    [
      [false, onto.id],
      [true, onto.id],
    ],
  );
  assert.deepEqual(calls[0].reply.report.hard_blockers, []);
  assert.deepEqual(calls[0].reply.report.soft_warnings, []);
  assert.equal(await toasts(page).count(), 0, 'no verdict, no question');

  // Every cell as it was, and nothing new in the portfolio.
  const after = await host.invoke('get_state');
  assert.deepEqual(week(after), week(before));
  assert.equal(after.project.active_schedule_id, before.project.active_schedule_id);
  assert.equal(after.schedules.length, before.schedules.length);
  assert.equal(await page.locator(`[data-day="${onto.day_id}"][data-period="${onto.period_id}"] .subj`).first().innerText().then((t) => t.startsWith(subject.name)), true);
  assert.deepEqual(errors, []);
});
