// The distribution page on schools that come from a problem document: a week
// whose recess is a pause between periods and whose days are LUN to VIE, and
// every built-in example. Showing the pages, or a generation running while
// "Distribución" is shown, writes nothing: the back end's state is compared
// whole. The day toggles and the timeline show the document as it is.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { launchBrowser, loadAndSettle, openPage, projectFolder, screenshot, settle, startHost, untilState, newProjectByPage } from './harness.mjs';

const examplesDir = join(dirname(fileURLToPath(import.meta.url)), '../../../examples');

let host, browser, files, session;
// The file that lets a run end (below).
let runMayEnd;
before(async () => {
  files = projectFolder();
  runMayEnd = files.path('fin-de-la-tirada');
  // The solver answers a run with one timetable at once and its result once
  // the test makes `runMayEnd`, so that the run is still going while the
  // test looks at the page, however fast or slow the machine.
  const script = JSON.stringify({
    solve: [
      { progress: 1 },
      { wait_file: runMayEnd },
      { result: { schema: 1, status: 'FEASIBLE', solutions: [{ index: 0, sessions: [] }] } },
    ],
  });
  [host, browser] = await Promise.all([startHost({ env: { VESTRANO_ENGINE_SCRIPT: script } }), launchBrowser()]);
  session = await openPage(browser, host);
  const { page } = session;
  await newProjectByPage(page, host, files.path('Importado.vestrano'));
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

const state = () => host.invoke('get_state');
const hhmm = (m) => String(Math.floor(m / 60)).padStart(2, '0') + ':' + String(m % 60).padStart(2, '0');
const minutes = (t) => Number(t.slice(0, 2)) * 60 + Number(t.slice(3, 5));

// A small school as another program writes it: days LUN to VIE (the import
// keeps code = id), 3ª ends 10:45 and 4ª starts 11:15, with no break between.
const labels = ['Lunes', 'Martes', 'Miércoles', 'Jueves', 'Viernes'];
const times = [[480, 535], [535, 590], [590, 645], [675, 730], [730, 785]];
const gapDocument = {
  schema: 3,
  meta: { name: 'IES Pausa' },
  grid: {
    days: ['LUN', 'MAR', 'MIE', 'JUE', 'VIE'].map((id, position) => ({ id, label: labels[position], position })),
    periods: times.map(([a, b], k) => ({ id: 'P' + (k + 1), label: k + 1 + 'ª', kind: 'slot', start: hhmm(a), end: hhmm(b), position: k })),
  },
  teachers: [{ id: 't1', name: 'Ana Ruiz' }],
  groups: [{ id: 'g1', name: '1º A' }],
  rooms: [{ id: 'r1', name: 'Aula 1' }],
  subjects: [{ id: 's1', name: 'Matemáticas' }],
  activities: [{ id: 'a1', group: 'g1', subject: 's1', teacher: 't1', hours_per_week: 3, room_fixed: 'r1' }],
  locks: [],
};

// Imports the document through "Archivo" while "Horario" is shown, so that
// the state read back is the import's own, before "Distribución" is shown.
let imports = 0;
async function importGapDocument(page) {
  await show(page, 'Horario');
  const name = 'IES Pausa ' + ++imports;
  const path = files.path('pausa' + imports + '.json');
  writeFileSync(path, JSON.stringify({ ...gapDocument, meta: { name } }));
  await host.scriptDialogs({ open: [path] });
  await page.locator('.menu-trigger', { hasText: 'Archivo' }).click();
  await page.getByRole('menuitem', { name: 'Importar JSON de problema…' }).click();
  const question = page.getByRole('dialog', { name: 'Reemplazar contenido' });
  const title = page.locator('.topbar h1', { hasText: name });
  await question.or(title).first().waitFor();
  if (await question.isVisible()) await question.getByRole('button', { name: 'Reemplazar' }).click();
  await title.waitFor();
  await settle(page);
  return state();
}

const navLabels = ['Distribución', 'Profesores', 'Grupos', 'Aulas', 'Asignaturas', 'Sesiones', 'Disponibilidad', 'Preferencias', 'Horario'];

async function show(page, label) {
  await page.locator('.nav-item', { hasText: label }).click();
  await page.locator('.nav-item.active', { hasText: label }).waitFor();
  await settle(page);
}

// The day toggles as "Lun:on", "Sáb:off", …
const dayCells = (page) =>
  page.locator('.day-cell').evaluateAll((cells) =>
    cells.map((c) => c.querySelector('.day-cell-name').textContent + ':' + (c.classList.contains('on') ? 'on' : 'off')),
  );
const weekOn = ['Lun:on', 'Mar:on', 'Mié:on', 'Jue:on', 'Vie:on', 'Sáb:off', 'Dom:off'];

// Where each block of the template timeline stands, against where the
// document's [start, end] minutes put it; null when all agree.
async function blocksOffDocument(page, periods) {
  const blocks = page.locator('.tpl-block .timeline .tl-block:not(.tl-ghost)');
  const n = await blocks.count();
  if (n !== periods.length) return n + ' bloques de ' + periods.length;
  const timed = periods.filter((p) => p.start !== null);
  if (timed.length === 0) return null;
  const lo = Math.max(0, Math.min(...timed.map((p) => p.start)) - 30);
  const hi = Math.min(1439, Math.max(lo + 60, Math.max(...timed.map((p) => p.end)) + 30));
  const band = await page.locator('.tpl-block .timeline').boundingBox();
  const x = (m) => band.x + ((m - lo) / (hi - lo)) * band.width;
  for (const p of periods) {
    const block = page.locator('#slot-' + p.id);
    const box = await block.boundingBox();
    const top = await block.locator('.tl-time-top').textContent();
    const bot = await block.locator('.tl-time-bot').textContent();
    if (top !== hhmm(p.start) || bot !== hhmm(p.end)) return p.id + ' muestra ' + top + '–' + bot;
    if (Math.abs(box.x - x(p.start)) > 2 || Math.abs(box.x + box.width - x(p.end)) > 2)
      return p.id + ' en x=' + box.x.toFixed(1) + '…' + (box.x + box.width).toFixed(1);
  }
  return null;
}

// Every error toast that appears from now on, kept on the page.
const watchErrorToasts = (page) =>
  page.evaluate(() => {
    window.__errorToasts = [];
    new MutationObserver(() => {
      for (const t of document.querySelectorAll('[data-sonner-toast][data-type="error"]')) {
        const text = t.textContent;
        if (!window.__errorToasts.includes(text)) window.__errorToasts.push(text);
      }
    }).observe(document.body, { subtree: true, childList: true });
  });
const errorToastsSeen = (page) => page.evaluate(() => window.__errorToasts);

test('a school with a pause between periods and days LUN to VIE: every page shown, nothing written', async () => {
  const { page, errors } = session;
  const imported = await importGapDocument(page);
  assert.deepEqual(
    imported.template_slots.map((t) => [t.start_min, t.end_min]),
    times,
  );
  await watchErrorToasts(page);
  for (const label of navLabels) await show(page, label);
  await show(page, 'Distribución');
  assert.equal(await blocksOffDocument(page, times.map(([start, end], k) => ({ id: 'P' + (k + 1), start, end }))), null);
  assert.deepEqual(await dayCells(page), weekOn);
  await screenshot(page, 'setup-grid-imported-pause');
  assert.deepEqual(await state(), imported);
  assert.deepEqual(await errorToastsSeen(page), []);
  assert.deepEqual(errors, []);
});

test('"Lun" on an imported week switches LUN off and on again and never adds a Monday', async () => {
  const { page, errors } = session;
  const imported = await importGapDocument(page);
  await watchErrorToasts(page);
  await show(page, 'Distribución');
  const lun = page.locator('.day-cell', { hasText: 'Lun' });
  await lun.click();
  let s = await untilState(host, (x) => x.days.find((d) => d.id === 'LUN')?.enabled === false, 'LUN desactivado');
  assert.deepEqual((await dayCells(page))[0], 'Lun:off');
  await lun.click();
  s = await untilState(host, (x) => x.days.find((d) => d.id === 'LUN')?.enabled === true, 'LUN activado');
  assert.deepEqual(s.days, imported.days);
  assert.deepEqual(await dayCells(page), weekOn);
  assert.deepEqual(await errorToastsSeen(page), []);
  assert.deepEqual(errors, []);
});

// The template as [kind, label, start, end] by start.
const layout = (s) =>
  [...s.template_slots].sort((a, b) => a.start_min - b.start_min).map((t) => [t.kind, t.kind === 'break' ? t.label : '', t.start_min, t.end_min]);

test('edits on a week with a pause: the pause travels as a hole, never stored as a break; later classes move only by the edit', async () => {
  const { page, errors } = session;
  await importGapDocument(page);
  await watchErrorToasts(page);
  await show(page, 'Distribución');
  // The 2ª ten minutes shorter from its right edge.
  const band = await page.locator('.tpl-block .timeline').boundingBox();
  const pxPerMin = band.width / (815 - 450);
  const edge = await page.locator('#slot-P2 .tl-handle-r').boundingBox();
  const from = { x: edge.x + edge.width / 2, y: edge.y + edge.height / 2 };
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  for (let i = 1; i <= 5; i++) {
    await page.mouse.move(from.x - (10 * pxPerMin * i) / 5, from.y);
    await settle(page);
  }
  await page.mouse.up();
  const expected = [
    ['slot', '', 480, 535],
    ['slot', '', 535, 580],
    ['slot', '', 580, 635],
    ['slot', '', 665, 720],
    ['slot', '', 720, 775],
  ];
  let s = await untilState(host, (x) => JSON.stringify(layout(x)) === JSON.stringify(expected), 'la pausa como hueco');
  // The last class deleted: the others stay where they are.
  await page.locator('#slot-P5').waitFor();
  await page.locator('#slot-P5 .tl-x').click();
  s = await untilState(host, (x) => x.template_slots.length === 4, 'la 5ª borrada');
  assert.deepEqual(layout(s), expected.slice(0, 4));
  assert.deepEqual(await errorToastsSeen(page), []);
  assert.deepEqual(errors, []);
});

test('a generation running while "Distribución" is shown writes nothing and shows no error; its result arrives', async () => {
  const { page, errors } = session;
  const imported = await importGapDocument(page);
  await watchErrorToasts(page);
  await show(page, 'Horario');
  await page.getByRole('button', { name: '⚡ Generar' }).click();
  await page.locator('.gen-progress').waitFor();
  await show(page, 'Distribución');
  // The run's timetable streams in, then its result: the page reads the state after each.
  await untilState(host, (x) => x.schedules.length === 1, 'el horario que la tirada va dando');
  assert.equal((await host.invoke('generation_status')).running, true, 'the run still going while "Distribución" is shown');
  writeFileSync(runMayEnd, '');
  await untilState(host, (x) => x.project.active_schedule_id !== null, 'el horario de la generación');
  await show(page, 'Horario');
  await page.getByRole('button', { name: '⚡ Generar' }).waitFor();
  await page.locator('.result-status', { hasText: 'FEASIBLE' }).waitFor();
  await show(page, 'Distribución');
  const s = await state();
  for (const key of ['project', 'days', 'template_slots', 'periods', 'unavailabilities', 'locks']) {
    if (key === 'project') assert.deepEqual({ ...s.project, active_schedule_id: null }, { ...imported.project, active_schedule_id: null });
    else assert.deepEqual(s[key], imported[key], key);
  }
  assert.deepEqual(await errorToastsSeen(page), []);
  assert.deepEqual(errors, []);
});

test('every built-in example reads in "Distribución" as its document says, and showing it writes nothing', async () => {
  const { page, errors } = session;
  const list = await host.invoke('list_builtin_examples');
  assert.equal(list.length, 16);
  for (const { id } of list) {
    const doc = JSON.parse(readFileSync(join(examplesDir, id + '.json'), 'utf8'));
    const byPosition = [...doc.grid.periods].sort((a, b) => (a.position ?? 0) - (b.position ?? 0));
    const periods = byPosition.map((p) => ({
      id: p.id,
      start: p.start ? minutes(p.start) : null,
      end: p.end ? minutes(p.end) : null,
    }));
    await host.invoke('import_builtin_example', { id, replace: true });
    const imported = await state();
    await loadAndSettle(page, host.url, 'reload');
    await show(page, 'Distribución');
    assert.equal(await blocksOffDocument(page, periods), null, id);
    assert.deepEqual(await dayCells(page), weekOn, id);
    if (id === 'ies_completo' || id === 'colegio_primaria') await screenshot(page, 'setup-grid-example-' + id);
    assert.deepEqual(await state(), imported, id);
  }
  assert.equal(await page.locator('[data-sonner-toast][data-type="error"]').count(), 0);
  assert.deepEqual(errors, []);
});
