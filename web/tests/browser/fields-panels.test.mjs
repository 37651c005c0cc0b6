// Number fields, the portfolio's floating panel and the comparison panes,
// driven as a user does on the test host with the stand-in solver: typing in
// the "Horarios" count and in the setup's number fields, dismissing a card's
// delete question and renaming a card by double click, and two timetables
// side by side at the standard window size.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  launchBrowser,
  loadAndSettle,
  newProjectByPage,
  openPage,
  openTab,
  projectFolder,
  screenshot,
  settle,
  startHost,
  steadyGenerations,
  steadyOptions,
  untilState,
  viewport,
} from './harness.mjs';

let host, browser, files, session;
const opts = steadyOptions({ seed: 7, portfolio: 2 });

before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
  const { page } = session;
  // The page's own generation makes as many timetables as it asks for.
  await steadyGenerations(page);
  await newProjectByPage(page, host, files.path('Campos.vestrano'));
  await host.invoke('import_builtin_example', { id: 'case2_ies', replace: true });
  await host.invoke('generate', { opts });
  await loadAndSettle(page, host.url, 'reload');
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

const state = () => host.invoke('get_state');

// Selects the field's whole text and types over it, as a user does.
async function typeOver(page, field, text) {
  await field.click();
  await page.keyboard.press('Control+a');
  if (text === '') await page.keyboard.press('Backspace');
  else await page.keyboard.type(text);
}

async function showSchedule(page) {
  await page.locator('.nav-item', { hasText: 'Horario' }).click();
  await page.locator('.tt-cell').first().waitFor();
}

test('"Horarios" keeps what is typed and shows the clamped count once left', async () => {
  const { page, errors } = session;
  await showSchedule(page);
  const count = page.locator('#gen-count');
  assert.equal(await count.inputValue(), '3');
  const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('vestrano.solveOptions')).portfolio);

  // Backspace over the 3, then 5: the field reads 5, not 15.
  await count.click();
  await page.keyboard.press('Control+a');
  await page.keyboard.press('Backspace');
  assert.equal(await count.inputValue(), '');
  await page.keyboard.type('5');
  assert.equal(await count.inputValue(), '5');
  assert.equal(await stored(), 5);
  assert.equal(await page.locator('.gen-estimate').textContent(), '≈ 1.3 min');

  // [typed, shown while typing, shown once left, count kept]
  for (const [typed, typing, left, kept] of [
    ['-2', '-2', '1', 1],
    ['', '', '1', 1],
    ['35', '35', '20', 20],
    ['2.7', '2.7', '2', 2],
    ['4', '4', '4', 4],
  ]) {
    await typeOver(page, count, typed);
    assert.equal(await count.inputValue(), typing, 'while typing ' + JSON.stringify(typed));
    await page.keyboard.press('Tab');
    assert.equal(await count.inputValue(), left, 'once left ' + JSON.stringify(typed));
    assert.equal(await stored(), kept, 'kept for ' + JSON.stringify(typed));
  }
  // The count sent with a generation is the one shown.
  const sent = page.waitForRequest((r) => r.url().endsWith('/invoke/generate'));
  await page.getByRole('button', { name: '⚡ Generar' }).click();
  assert.equal((await sent).postDataJSON().opts.portfolio, 4);
  await page.getByRole('button', { name: '⚡ Generar' }).waitFor({ timeout: 60000 });
  await untilState(host, (s) => s.schedules.length === 6, 'los 4 horarios nuevos');
  assert.deepEqual(errors, []);
});

test('a number field of the setup shows the stored value once left', async () => {
  const { page, errors } = session;
  await openTab(page, 'Profesores', 'Profesores');
  const s0 = await state();
  const teacher = [...s0.teachers].sort((a, b) => (a.name < b.name ? -1 : 1))[0];
  const row = page.locator('tbody tr', { has: page.locator(`input[value="${teacher.name}"]`) });
  const max = row.locator('input[type=number]');
  // [typed, stored, shown once left]
  for (const [typed, stored, shown] of [
    ['-5', 0, '0'],
    ['2.7', 2, '2'],
    ['', null, ''],
    ['12', 12, '12'],
  ]) {
    await typeOver(page, max, typed);
    assert.equal(await max.inputValue(), typed, 'while typing ' + JSON.stringify(typed));
    await page.keyboard.press('Tab');
    await untilState(host, (s) => s.teachers.find((t) => t.id === teacher.id).max_hours === stored, 'máx ' + stored);
    await page.waitForFunction(
      ([el, want]) => el.value === want,
      [await max.elementHandle(), shown],
    );
    if (typed === '-5') {
      assert.match(await row.locator('.load-main').innerText(), / \/ 0 h$/);
      await screenshot(page, 'fields-teacher-max-left');
    }
  }

  // The common weekly maximum of "Preferencias" follows the same rule.
  await openTab(page, 'Preferencias', 'Carga del profesor');
  const weekly = page.getByLabel('Máximo semanal');
  for (const [typed, stored, shown] of [
    ['-3', 0, '0'],
    ['20.9', 20, '20'],
    ['', null, ''],
  ]) {
    await typeOver(page, weekly, typed);
    await page.keyboard.press('Tab');
    await untilState(host, (s) => s.preferences.teacher_max_hours === stored, 'máximo semanal ' + stored);
    await page.waitForFunction(([el, want]) => el.value === want, [await weekly.elementHandle(), shown]);
  }
  assert.deepEqual(errors, []);
});

test('the floating portfolio: dismissing a delete question only closes it; a double click on a name renames', async () => {
  const { page, errors } = session;
  await showSchedule(page);
  const s0 = await state();
  const activeId = s0.project.active_schedule_id;
  await page.locator('.pf-trigger').click();
  await page.locator('.pf-pop').waitFor();
  const other = page.locator('.pf-card:not(.active)').first();
  await other.hover();
  await other.getByTitle('Borrar horario').click();
  const question = page.getByRole('dialog', { name: '¿Borrar este horario?' });
  await question.waitFor();
  await screenshot(page, 'fields-portfolio-delete-question');
  // A click on the dimmed area, away from the question.
  await page.mouse.click(8, viewport.height - 8);
  await question.waitFor({ state: 'detached' });
  await settle(page);
  assert.equal(await page.locator('.pf-pop').count(), 1, 'the panel stays open');
  const s1 = await state();
  assert.equal(s1.project.active_schedule_id, activeId, 'no other timetable made active');
  assert.equal(s1.schedules.length, s0.schedules.length, 'nothing deleted');

  // A double click on a card's name starts renaming it, in the open panel.
  const id = await other.evaluate((el) => el.closest('.pf-card') && el.getAttribute('title'));
  assert.equal(id, 'Mostrar este horario');
  const before = await other.locator('.pf-card-name').textContent();
  const target = s1.schedules.find((x) => (x.label ?? 'Horario') === before && x.id !== activeId);
  await other.locator('.pf-card-name').dblclick();
  const edit = page.locator('.pf-pop .pf-edit');
  await edit.waitFor();
  assert.equal(await page.locator('.pf-pop').count(), 1, 'the panel stays open');
  await edit.fill('  Nuevo  ');
  await edit.press('Enter');
  await untilState(host, (s) => s.schedules.find((x) => x.id === target.id).label === 'Nuevo', 'el nombre nuevo');
  assert.equal((await state()).project.active_schedule_id, activeId, 'renaming makes no timetable active');
  await page.locator('.pf-card-name', { hasText: 'Nuevo' }).waitFor();
  assert.equal(await page.locator('.pf-pop').count(), 1);

  // A single click on a name still chooses that card.
  await page.locator('.pf-card-name', { hasText: 'Nuevo' }).click();
  await page.locator('.pf-pop').waitFor({ state: 'detached' });
  await untilState(host, (s) => s.project.active_schedule_id === target.id, 'la tarjeta elegida');
  assert.deepEqual(errors, []);
});

// Every grid shown: no sideways scroll, every day header inside its grid,
// every chip of a cell inside the cell.
function layoutFaults(page) {
  return page.evaluate(() => {
    const out = [];
    const inside = (a, b) => a.left >= b.left - 0.5 && a.right <= b.right + 0.5 && a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5;
    for (const wrap of document.querySelectorAll('.tt-grid')) {
      if (wrap.scrollWidth > wrap.clientWidth) out.push('se desplaza de lado: ' + wrap.scrollWidth + ' > ' + wrap.clientWidth);
      const box = wrap.getBoundingClientRect();
      for (const day of wrap.querySelectorAll('.tt-day-name')) {
        if (!inside(day.getBoundingClientRect(), box)) out.push('día cortado: ' + day.textContent);
        if (day.scrollWidth > day.clientWidth) out.push('nombre del día cortado: ' + day.textContent);
      }
      for (const cell of wrap.querySelectorAll('.tt-cell')) {
        const c = cell.getBoundingClientRect();
        for (const chip of cell.querySelectorAll('.subj, .meta, .tt-chip, .tt-support-row, .tt-support-chip')) {
          if (!inside(chip.getBoundingClientRect(), c)) out.push('recortado en ' + cell.title + ': ' + chip.textContent);
        }
      }
    }
    return out;
  });
}

// Shows the week of the group with the support teacher's session, alone and
// then beside another timetable of the batch, and checks both layouts.
async function checkLayout(page, name) {
  const s = await state();
  const support = s.supports[0];
  const activity = s.activities.find((a) => a.id === support.activity_id);
  const group = s.groups.find((g) => g.id === activity.group_id);
  await page.locator('.view-bar .ss-trigger').click();
  await page.locator('.ss-search').fill(group.name);
  await page.locator('.ss-search').press('Enter');
  await page.locator('.tt-support-chip').first().waitFor();
  await settle(page);
  await screenshot(page, 'fields-timetable-' + name);
  assert.deepEqual(await layoutFaults(page), [], name + ', alone');

  await page.locator('.pf-trigger').click();
  const other = page.locator('.pf-card:not(.active)').first();
  await other.hover();
  await other.getByTitle('Comparar este horario').click();
  await page.keyboard.press('Escape');
  await page.locator('.pf-pop').waitFor({ state: 'detached' });
  await page.locator('.cmp-pane').nth(1).locator('.tt-wrap').waitFor();
  await page.locator('.cmp-pane .tt-support-chip').first().waitFor();
  await settle(page);
  await screenshot(page, 'fields-compare-' + name);
  assert.equal(await page.locator('.cmp-pane').count(), 2);
  assert.deepEqual(await layoutFaults(page), [], name + ', compared');
  for (const pane of await page.locator('.cmp-pane').all()) {
    assert.equal(await pane.locator('.tt-day-name').last().textContent(), 'Viernes');
  }
  await page.getByRole('button', { name: 'Salir de comparación' }).click();
  await page.locator('.cmp-pane').first().waitFor({ state: 'detached' });
}

test('two timetables side by side show the whole week, and every chip shows', async () => {
  const { page, errors } = session;
  await page.setViewportSize(viewport);
  await showSchedule(page);
  await checkLayout(page, 'ies');
  // The shortest periods of the built-in examples: 45 minutes.
  await host.invoke('import_builtin_example', { id: 'colegio_primaria', replace: true });
  await host.invoke('generate', { opts });
  await loadAndSettle(page, host.url, 'reload');
  await showSchedule(page);
  await checkLayout(page, 'primaria');
  assert.deepEqual(errors, []);
});
