// Edits of the distribution page checked row by row in the back end: a
// deletion with the timeline's trash button, a kind change and "Limpiar"
// never leave two rows that overlap, a break at either end of a day or two
// breaks side by side; a hole before a class never moves it; a block length
// keeps a pause as a break; a weekday toggle over an imported example acts on
// the example's day. The slot editor and a short break are pictured.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { launchBrowser, openPage, projectFolder, screenshot, settle, startHost, untilState, untilStateReads, newProjectByPage } from './harness.mjs';
import { clock, dayCells, days, hm, row, showDistribution, storeGrid, week, weekLabels } from './distribution-grid.mjs';

let host, browser, files, session;
before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
  const { page } = session;
  await newProjectByPage(page, host, files.path('Ediciones.vestrano'));
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

const state = () => host.invoke('get_state');

// 1ª 09:00–10:00, "Recreo" 10:00–10:30, 2ª 10:30–11:30, "Patio" 11:30–12:00, 3ª 12:00–13:00.
const school = [
  row('c1', hm(9), hm(10)),
  row('rec', hm(10), hm(10, 30), 'break', 'Recreo'),
  row('c2', hm(10, 30), hm(11, 30)),
  row('pat', hm(11, 30), hm(12), 'break', 'Patio'),
  row('c3', hm(12), hm(13)),
];
// 1ª 09:00–10:00, a hole, 2ª 10:30–11:30, 3ª 11:30–12:30.
const holed = [row('c1', hm(9), hm(10)), row('c2', hm(10, 30), hm(11, 30)), row('c3', hm(11, 30), hm(12, 30))];

// Stores a grid as the project's (uniform: the template; custom: one day,
// MON) and shows it on "Distribución" from a fresh read.
async function showGrid(page, mode, slots) {
  await storeGrid(host, mode, slots, days.slice(0, 1));
  await showDistribution(page, host, (mode === 'custom' ? 'MON_' : '') + slots[0].id);
}

// The stored rows of the scope by start: [label of a break or id of a class, start, end].
function storedRows(s, mode) {
  const rows = mode === 'custom' ? s.periods.filter((p) => p.day_id === 'MON') : s.template_slots;
  return [...rows]
    .sort((a, b) => a.start_min - b.start_min)
    .map((r) => [r.kind === 'break' ? r.label : r.id.replace(/^MON_/, ''), clock(r.start_min), clock(r.end_min)]);
}

// What no stored day may hold.
function faults(s, mode) {
  const rows = [...(mode === 'custom' ? s.periods.filter((p) => p.day_id === 'MON') : s.template_slots)].sort(
    (a, b) => a.start_min - b.start_min,
  );
  const out = [];
  if (rows[0]?.kind === 'break') out.push('empieza con un descanso');
  if (rows.at(-1)?.kind === 'break') out.push('acaba con un descanso');
  rows.forEach((r, i) => {
    const prev = rows[i - 1];
    if (!prev) return;
    if (r.start_min < prev.end_min) out.push(prev.id + ' y ' + r.id + ' se solapan');
    if (prev.kind === 'break' && r.kind === 'break' && r.start_min === prev.end_min) out.push(prev.id + ' y ' + r.id + ' pegados');
  });
  return out;
}

// Waits until the stored rows read `expected`; on a timeout they are compared for the report.
const untilRows = (mode, expected) => untilStateReads(host, (s) => storedRows(s, mode), expected);

const trash = (page, mode, id) => page.locator('#slot-' + (mode === 'custom' ? 'MON_' : '') + id + ' .tl-x');

const deletions = [
  [
    'the 2ª between "Recreo" and "Patio": one break of both, the 3ª after it',
    school,
    'c2',
    [['c1', '09:00', '10:00'], ['Recreo', '10:00', '11:00'], ['c3', '11:00', '12:00']],
  ],
  ['the last class after a break: the break goes with it', school, 'c3', [['c1', '09:00', '10:00'], ['Recreo', '10:00', '10:30'], ['c2', '10:30', '11:30']]],
  [
    'the first class before a break: the break goes, the classes after it keep their times',
    school,
    'c1',
    [['c2', '10:30', '11:30'], ['Patio', '11:30', '12:00'], ['c3', '12:00', '13:00']],
  ],
  ['the 1ª before a hole: the 2ª and the 3ª keep their times', holed, 'c1', [['c2', '10:30', '11:30'], ['c3', '11:30', '12:30']]],
];

for (const mode of ['uniform', 'custom']) {
  for (const [what, slots, id, expected] of deletions) {
    test(mode + ': the trash button on ' + what, async () => {
      const { page, errors } = session;
      await showGrid(page, mode, slots);
      await trash(page, mode, id).click();
      const s = await untilRows(mode, expected);
      assert.deepEqual(faults(s, mode), []);
      assert.deepEqual(errors, []);
    });
  }
}

test('custom: the 2ª turned into a break merges with both neighbours into one row; "Limpiar" empties the day', async () => {
  const { page, errors } = session;
  await showGrid(page, 'custom', school);
  await page.locator('#slot-MON_c2 .tl-block-body').click();
  const editor = page.getByRole('dialog', { name: 'Editar hueco' });
  await editor.waitFor();
  await editor.locator('.tl-edit-kind').selectOption('break');
  let s = await untilRows('custom', [['c1', '09:00', '10:00'], ['Recreo', '10:00', '12:00'], ['c3', '12:00', '13:00']]);
  assert.deepEqual(faults(s, 'custom'), []);
  await editor.waitFor({ state: 'detached' });
  await page.locator('.day-row').first().getByRole('button', { name: 'Limpiar' }).click();
  s = await untilState(host, (x) => !x.periods.some((p) => p.day_id === 'MON'), 'el lunes vacío');
  assert.equal(s.periods.length, 0);
  assert.deepEqual(errors, []);
});

test('the slot editor holds its "Eliminar" whole; a 30-minute break reads "Descanso" clear of its trash button', async () => {
  const { page, errors } = session;
  await showGrid(page, 'uniform', school);
  const rec = page.locator('#slot-rec');
  const label = rec.locator('.tl-label');
  assert.equal(await label.textContent(), 'Recreo');
  const fits = (loc) => loc.evaluate((el) => el.scrollWidth <= el.clientWidth);
  const clear = async (a, b) => {
    const [x, y] = [await a.boundingBox(), await b.boundingBox()];
    return x.x + x.width <= y.x || y.x + y.width <= x.x || x.y + x.height <= y.y || y.y + y.height <= x.y;
  };
  assert.ok(await fits(label), 'la etiqueta cabe');
  assert.ok(await clear(label, rec.locator('.tl-x')), 'la papelera no tapa la etiqueta');
  // An unnamed break, shown as "Descanso", on a day from 09:00 to 15:00.
  await showGrid(page, 'uniform', [...school.slice(0, 3), { ...school[3], label: '' }, school[4], row('c4', hm(13), hm(14)), row('c5', hm(14), hm(15))]);
  const pat = page.locator('#slot-pat .tl-label');
  assert.equal(await pat.textContent(), 'Descanso');
  await screenshot(page, 'setup-grid-edits-short-break');
  assert.ok(await fits(pat), '"Descanso" cabe');
  assert.ok(await clear(pat, page.locator('#slot-pat .tl-x')), 'la papelera no tapa "Descanso"');

  await page.locator('#slot-c2 .tl-block-body').click();
  const editor = page.getByRole('dialog', { name: 'Editar hueco' });
  await editor.waitFor();
  await settle(page);
  const box = await editor.boundingBox();
  const del = editor.getByRole('button', { name: 'Eliminar' });
  const b = await del.boundingBox();
  assert.ok(b.x >= box.x && b.x + b.width <= box.x + box.width, 'Eliminar dentro del editor');
  assert.ok(await fits(del), 'Eliminar se lee entero');
  await screenshot(page, 'setup-grid-edits-editor');
  await page.keyboard.press('Escape');
  await page.locator('.tl-popover-overlay').click();
  await editor.waitFor({ state: 'detached' });
  assert.deepEqual(errors, []);
});

// A school whose recess is a pause between periods (3ª ends 10:45, 4ª starts
// 11:15), with one teacher's mark, so that a block length asks first.
const minutes = [[480, 535], [535, 590], [590, 645], [675, 730], [730, 785]];
const pauseDocument = {
  schema: 3,
  meta: { name: 'IES Pausa' },
  grid: {
    days: week.map((id, position) => ({ id, label: weekLabels[position], position })),
    periods: minutes.map(([a, b], k) => ({ id: 'P' + (k + 1), label: k + 1 + 'ª', kind: 'slot', start: clock(a), end: clock(b), position: k })),
  },
  teachers: [{ id: 't1', name: 'Ana Ruiz', unavailable: [['MON', 'P1']] }],
  groups: [{ id: 'g1', name: '1º A' }],
  subjects: [{ id: 's1', name: 'Matemáticas' }],
  activities: [{ id: 'a1', group: 'g1', subject: 's1', teacher: 't1', hours_per_week: 3 }],
};

test('a block length keeps the pause as a break of its length and says so; the input shows the length typed meanwhile', async () => {
  const { page, errors } = session;
  const path = files.path('pausa.json');
  writeFileSync(path, JSON.stringify(pauseDocument));
  await host.scriptDialogs({ open: [path] });
  await page.locator('.menu-trigger', { hasText: 'Archivo' }).click();
  await page.getByRole('menuitem', { name: 'Importar JSON de problema…' }).click();
  const question = page.getByRole('dialog', { name: 'Reemplazar contenido' });
  const title = page.locator('.topbar h1', { hasText: 'IES Pausa' });
  await question.or(title).first().waitFor();
  if (await question.isVisible()) await question.getByRole('button', { name: 'Reemplazar' }).click();
  await title.waitFor();
  await page.locator('.nav-item', { hasText: 'Distribución' }).click();
  await page.locator('#slot-P5').waitFor();
  await page.locator('.block-mode-toggle').click();
  await untilState(host, (x) => x.project.block_minutes === 55, 'bloques de 55');
  const input = page.locator('input.block-minutes');
  const type50 = async () => {
    await input.click();
    await input.press('Control+a');
    await page.keyboard.type('50');
  };
  const dialog = page.getByRole('dialog', { name: 'Reemplazar la distribución' });
  // Cancelled: the stored length is shown again and nothing is written.
  await type50();
  await dialog.waitFor();
  assert.equal(await input.inputValue(), '50');
  await dialog.getByRole('button', { name: 'Cancelar' }).click();
  await dialog.waitFor({ state: 'detached' });
  await settle(page);
  assert.equal(await input.inputValue(), '55');
  assert.equal((await state()).project.block_minutes, 55);
  await type50();
  await dialog.waitFor();
  assert.equal(
    await dialog.locator('p').innerText(),
    'Cada clase pasará a durar 50 min. 1 pausa(s) de 30 min entre clases quedarán como descanso(s). ' +
      'Se borrarán 1 marca(s) de disponibilidad y 0 bloqueo(s). No se puede deshacer.',
  );
  assert.equal(await input.inputValue(), '50');
  await screenshot(page, 'setup-grid-edits-block-question');
  await dialog.getByRole('button', { name: 'Continuar' }).click();
  const s = await untilState(host, (x) => x.project.block_minutes === 50, 'bloques de 50');
  const rows = [...s.template_slots].sort((a, b) => a.start_min - b.start_min);
  assert.deepEqual(
    rows.map((r) => [r.kind, clock(r.start_min), clock(r.end_min)]),
    [
      ['slot', '08:00', '08:50'],
      ['slot', '08:50', '09:40'],
      ['slot', '09:40', '10:30'],
      ['break', '10:30', '11:00'],
      ['slot', '11:00', '11:50'],
      ['slot', '11:50', '12:40'],
    ],
  );
  assert.equal(rows[3].label, 'Descanso');
  assert.deepEqual(faults(s, 'uniform'), []);
  assert.equal(await input.inputValue(), '50');
  await settle(page);
  await screenshot(page, 'setup-grid-edits-blocks');
  assert.deepEqual(errors, []);
});

test('a week made with the toggles, an example imported over it: "Lun" off and on is the example\'s Monday, its marks apply', async () => {
  const { page, errors } = session;
  await host.scriptDialogs({ save: [files.path('Toggles.vestrano')] });
  await page.locator('.menu-trigger', { hasText: 'Archivo' }).click();
  await page.getByRole('menuitem', { name: 'Nuevo…' }).click();
  await page.locator('.topbar h1', { hasText: 'Toggles' }).waitFor();
  await page.locator('.nav-item', { hasText: 'Distribución' }).click();
  for (const name of ['Lun', 'Mar', 'Mié', 'Jue', 'Vie']) await page.locator('.day-cell', { hasText: name }).click();
  const hora = page.locator('.tpl-tools').getByRole('button', { name: '＋ Hora' });
  await hora.click();
  await page.locator('.timeline .tl-block').first().waitFor();
  await hora.click();
  const made = await untilState(host, (x) => x.days.length === 5 && x.template_slots.length === 2, 'cinco días y dos horas');

  await page.locator('.menu-trigger', { hasText: 'Archivo' }).click();
  await page.locator('.menu-item.submenu', { hasText: 'Importar caso típico' }).hover();
  await page.getByRole('menuitem', { name: /Turnos e intensificación/ }).click();
  const question = page.getByRole('dialog', { name: 'Reemplazar contenido' });
  const title = page.locator('.topbar h1', { hasText: 'Turnos' });
  await question.or(title).first().waitFor();
  if (await question.isVisible()) await question.getByRole('button', { name: 'Reemplazar' }).click();
  await title.waitFor();
  const imported = await untilState(host, (x) => x.days.length === 10, 'diez días');
  const madeMonday = made.days.find((d) => d.code === 'MON').id;
  assert.notEqual(madeMonday, 'MON');
  assert.equal(imported.days.find((d) => d.id === madeMonday).enabled, false);

  await page.locator('.nav-item', { hasText: 'Distribución' }).click();
  await page.locator('.day-cell').first().waitFor();
  await settle(page);
  assert.deepEqual(await dayCells(page), ['Lun:on', 'Mar:on', 'Mié:on', 'Jue:on', 'Vie:on', 'Sáb:off', 'Dom:off']);
  const lun = page.locator('.day-cell', { hasText: 'Lun' });
  await lun.click();
  await untilState(host, (x) => x.days.every((d) => d.code !== 'MON' || !d.enabled), 'ningún lunes lectivo');
  await page.locator('.day-cell.off', { hasText: 'Lun' }).waitFor();
  await lun.click();
  const s = await untilState(host, (x) => x.days.some((d) => d.code === 'MON' && d.enabled), 'un lunes lectivo');
  assert.deepEqual(
    s.days.filter((d) => d.code === 'MON').map((d) => [d.id, d.enabled]).sort(),
    [[madeMonday, false], ['MON', true]].sort(),
  );
  assert.deepEqual(s.days, imported.days);
  await page.locator('.day-cell.on', { hasText: 'Lun' }).waitFor();
  await screenshot(page, 'setup-grid-edits-toggles');

  // Ana's "No disponible" on every day's last class, Monday's included.
  await page.locator('.nav-item', { hasText: 'Disponibilidad' }).click();
  await page.locator('.ss-current', { hasText: 'Ana Delgado' }).waitFor();
  await page.locator('.avail-cell').first().waitFor();
  await settle(page);
  assert.equal(await page.locator('.avail-cell.no').count(), 5);
  await screenshot(page, 'setup-grid-edits-availability');

  // The per-day list marks the days that do not teach.
  await page.locator('.nav-item', { hasText: 'Distribución' }).click();
  await page.getByRole('button', { name: 'Personalizado' }).click();
  const dialog = page.getByRole('dialog', { name: 'Reemplazar la distribución' });
  await dialog.getByRole('button', { name: 'Continuar' }).click();
  await untilState(host, (x) => x.project.grid_mode === 'custom', 'modo personalizado');
  await page.locator('.day-row').nth(9).waitFor();
  await settle(page);
  const listed = await page.locator('.day-row').evaluateAll((rows) =>
    rows.map((r) => r.querySelector('.day-label').value + (r.querySelector('.day-off-tag') ? ' · ' + r.querySelector('.day-off-tag').textContent : '')),
  );
  assert.deepEqual(listed.filter((x) => x.endsWith('No lectivo')).length, 5);
  assert.deepEqual(listed.filter((x) => !x.endsWith('No lectivo')).sort(), [...weekLabels].sort());
  await screenshot(page, 'setup-grid-edits-custom-days');
  assert.deepEqual(errors, []);
});
