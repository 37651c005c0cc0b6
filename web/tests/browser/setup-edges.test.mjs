// The setup pages at their edges, on the largest built-in example: a number
// far too large is stored as its field's maximum and no toast holds the
// command layer's English; "Limpiar" and "Borrar día" name the marks they
// delete and "Cancelar" keeps them; back to one template names the days that
// lose their own distribution; a section opens at its top; and the sizes of
// the smaller pieces (support teachers' choices, the sideways rail of
// "Profesores", the empty list of "Sesiones", a narrow break's name, a day's
// name that cannot be emptied).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, loadAndSettle, newProjectByPage, openPage, openTab, projectFolder, screenshot, settle, startHost, toasts, untilState } from './harness.mjs';

let host, browser, files, session;
before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
  await newProjectByPage(session.page, host, files.path('Bordes.vestrano'));
  await host.invoke('import_builtin_example', { id: 'ies_completo', replace: true });
  await loadAndSettle(session.page, host.url, 'reload');
  await session.page.locator('.topbar h1').waitFor();
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

const english = /invalid|command|expected|floating|type:/i;

test('"Capacidad" and "Alumnos": 99999999999999999999 stores the field\'s maximum, shows it once left, and no toast holds English', async () => {
  const { page, errors } = session;
  await page.setViewportSize({ width: 1320, height: 840 });
  const s = await host.invoke('get_state');
  const cases = [
    ['Aulas', 'rooms', 'capacity', 'Capacidad', 9999],
    ['Grupos', 'groups', 'size', 'Alumnos', 999],
  ];
  for (const [title, list, field, label, max] of cases) {
    await openTab(page, title, title);
    const first = s[list][0];
    const row = page.locator('.res-table tbody tr', { has: page.locator(`.name-field input[title="${first.name}"]`) });
    const input = row.getByLabel(label, { exact: true });
    await input.click();
    await input.fill('');
    await page.keyboard.type('99999999999999999999');
    await page.keyboard.press('Tab');
    await untilState(host, (x) => x[list][0][field] === max, title + ': ' + field + ' = ' + max);
    assert.equal(await input.inputValue(), String(max), title + ': shows the stored maximum');
    for (const typed of ['1e9', '99999999999']) {
      await input.fill(typed);
      await page.keyboard.press('Tab');
      await untilState(host, (x) => x[list][0][field] === max, title + ': ' + typed + ' stores ' + max);
    }
    await input.fill('25');
    await page.keyboard.press('Tab');
    await untilState(host, (x) => x[list][0][field] === 25, title + ': 25 as typed');
    await settle(page);
    const shown = await toasts(page).allTextContents();
    assert.deepEqual(shown.filter((t) => english.test(t)), [], title + ': ' + shown.join(' | '));
  }
  // "Sesiones" lists the rooms with a capacity a school can have.
  await openTab(page, 'Sesiones', 'Sesiones');
  const options = await page.locator('table.activities').evaluate((t) => t.textContent);
  assert.doesNotMatch(options, /9007199254740992|\(9999\d/);
  assert.deepEqual(errors, []);
});

test('the other number fields of the setup: a block length, the weekly maximum and a maximum per day stay in their ranges, in Spanish', async () => {
  const { page, errors } = session;
  await page.setViewportSize({ width: 1320, height: 840 });
  const before = await host.invoke('get_state');
  const huge = '99999999999999999999';

  // A block length: refused with its reason, nothing written.
  await openTab(page, 'Distribución', 'Distribución horaria');
  if (before.project.block_minutes === null) await page.locator('.block-mode-toggle input').check();
  const block = page.locator('input.block-minutes');
  await block.fill(huge);
  const refusal = toasts(page).filter({ hasText: 'Bloque inválido' });
  await refusal.waitFor();
  assert.match(await refusal.textContent(), /Una clase dura como mucho 240 min\./);
  await page.keyboard.press('Escape');
  let s = await host.invoke('get_state');
  assert.deepEqual([s.template_slots, s.project.block_minutes === null], [before.template_slots, false]);

  // The global weekly limit: at most what the week holds (35 cells of 55 min: 33 h).
  await openTab(page, 'Preferencias', 'Preferencias');
  const weekly = page.getByLabel('Máximo semanal');
  await weekly.fill(huge);
  await page.keyboard.press('Tab');
  await untilState(host, (x) => x.preferences.teacher_max_hours === 33, 'teacher_max_hours = 33');
  assert.equal(await weekly.inputValue(), '33');
  await weekly.fill('');
  await page.keyboard.press('Tab');
  await untilState(host, (x) => x.preferences.teacher_max_hours === null, 'no global limit');

  // A maximum per day: at most 9.
  await openTab(page, 'Sesiones', 'Sesiones');
  const row = page.locator('table.activities tbody tr[draggable]').first();
  const id = await row.getAttribute('data-activity-id');
  await row.getByRole('button', { name: 'Máx/día' }).click();
  const dialog = page.getByRole('dialog', { name: /^Máx\. por día · / });
  await dialog.getByLabel(/Máx\. por día/).check();
  await untilState(host, (x) => x.rules.some((r) => r.entity_id === id), 'the rule');
  const max = dialog.getByLabel('Máximo por día');
  await max.fill(huge);
  await untilState(host, (x) => x.rules.some((r) => r.entity_id === id && r.max_per_day === 9), 'max_per_day = 9');
  await dialog.getByRole('button', { name: 'Listo' }).click();
  await settle(page);
  const shown = await toasts(page).allTextContents();
  assert.deepEqual(shown.filter((t) => english.test(t)), [], shown.join(' | '));
  assert.deepEqual(errors, []);
});

// The example's week as per-day rows, with teacher marks on Monday and
// Tuesday; returns the state and the day ids.
async function customWeekWithMarks() {
  const s = await host.invoke('get_state');
  const days = [...s.days].sort((a, b) => a.position - b.position);
  const periods = days.flatMap((d) => s.template_slots.map((t) => ({ ...t, id: d.id + '_' + t.id, day_id: d.id })));
  await host.invoke('replace_grid', { mode: 'custom', days, templateSlots: [], periods });
  const classes = s.template_slots.filter((t) => t.kind !== 'break');
  const [mon, tue] = days;
  const marks = [
    ...classes.slice(0, 3).map((t) => [mon.id, mon.id + '_' + t.id]),
    ...classes.slice(0, 2).map((t) => [tue.id, tue.id + '_' + t.id]),
  ];
  await host.invoke('set_availability', { resource: 'teacher', id: s.teachers[0].id, hardSlots: marks, softSlots: [] });
  return { days, mon, tue };
}

const periodsOf = (s, dayId) => s.periods.filter((p) => p.day_id === dayId).length;
const marksOf = (s, dayId) => s.unavailabilities.filter((u) => u.day_id === dayId).length;

test('"Limpiar" and "Borrar día" name the marks they delete; "Cancelar" keeps them; a day\'s name cannot be emptied', async () => {
  const { page, errors } = session;
  await page.setViewportSize({ width: 1366, height: 768 });
  const { mon, tue } = await customWeekWithMarks();
  await loadAndSettle(page, host.url, 'reload');
  await openTab(page, 'Distribución', 'Distribución horaria');
  const rowOf = (d) => page.locator('.day-row', { has: page.locator(`input.day-label[value="${d.label}"]`) });
  const before = await host.invoke('get_state');
  const perDay = periodsOf(before, mon.id);
  assert.ok(perDay > 0);

  // "Limpiar" on Monday: 3 marks.
  const clear = page.getByRole('dialog', { name: 'Limpiar «' + mon.label + '»' });
  await rowOf(mon).getByRole('button', { name: 'Limpiar' }).click();
  await clear.waitFor();
  assert.equal(
    await clear.locator('p').innerText(),
    'Se quitarán todos los huecos de «' + mon.label + '»; el día se conserva. Se borrarán 3 marca(s) de disponibilidad y 0 bloqueo(s). No se puede deshacer.',
  );
  await screenshot(page, 'setup-edges-clear-day');
  await clear.getByRole('button', { name: 'Cancelar' }).click();
  await clear.waitFor({ state: 'detached' });
  await settle(page);
  let s = await host.invoke('get_state');
  assert.deepEqual([periodsOf(s, mon.id), marksOf(s, mon.id)], [perDay, 3], 'Cancelar keeps Monday');
  await rowOf(mon).getByRole('button', { name: 'Limpiar' }).click();
  await clear.getByRole('button', { name: 'Limpiar' }).click();
  s = await untilState(host, (x) => periodsOf(x, mon.id) === 0, 'Monday emptied');
  assert.deepEqual([marksOf(s, mon.id), marksOf(s, tue.id), s.days.length], [0, 2, before.days.length]);

  // "Borrar día" on Tuesday: 2 marks.
  const del = page.getByRole('dialog', { name: 'Borrar «' + tue.label + '»' });
  await rowOf(tue).getByTitle('Borrar día').click();
  await del.waitFor();
  assert.equal(
    await del.locator('p').innerText(),
    'Se eliminará el día y todos sus huecos. Se borrarán 2 marca(s) de disponibilidad y 0 bloqueo(s). No se puede deshacer.',
  );
  await del.getByRole('button', { name: 'Cancelar' }).click();
  await del.waitFor({ state: 'detached' });
  await settle(page);
  s = await host.invoke('get_state');
  assert.deepEqual([periodsOf(s, tue.id), marksOf(s, tue.id), s.days.length], [perDay, 2, before.days.length], 'Cancelar keeps Tuesday');

  // A day's name emptied: the former one comes back, with the reason.
  const label = rowOf(tue).locator('input.day-label');
  await label.fill('');
  await page.keyboard.press('Tab');
  await rowOf(tue).locator('.field-error', { hasText: 'El nombre es obligatorio' }).waitFor();
  assert.equal(await label.inputValue(), tue.label);
  await screenshot(page, 'setup-edges-day-name');
  s = await host.invoke('get_state');
  assert.equal(s.days.find((d) => d.id === tue.id).label, tue.label);

  await rowOf(tue).getByTitle('Borrar día').click();
  await del.getByRole('button', { name: 'Borrar día' }).click();
  s = await untilState(host, (x) => !x.days.some((d) => d.id === tue.id), 'Tuesday deleted');
  assert.equal(s.unavailabilities.length, 0);
  assert.deepEqual(errors, []);
});

test('back to "Único", the days whose own distribution is replaced are named; "Cancelar" keeps every day', async () => {
  const { page, errors } = session;
  await page.setViewportSize({ width: 1366, height: 768 });
  await host.invoke('import_builtin_example', { id: 'ies_completo', replace: true });
  const s0 = await host.invoke('get_state');
  const days = [...s0.days].sort((a, b) => a.position - b.position);
  const tpl = s0.template_slots;
  const rows = (d, n) => tpl.slice(0, n).map((t) => ({ ...t, id: d.id + '_x' + t.position, day_id: d.id }));
  // Wednesday with two classes fewer than the others.
  const periods = days.flatMap((d, i) => rows(d, i === 2 ? tpl.length - 2 : tpl.length));
  await host.invoke('replace_grid', { mode: 'custom', days, templateSlots: [], periods });
  await loadAndSettle(page, host.url, 'reload');
  await openTab(page, 'Distribución', 'Distribución horaria');
  await page.locator('.mode-toggle button', { hasText: 'Único' }).click();
  const dialog = page.getByRole('dialog', { name: 'Reemplazar la distribución' });
  await dialog.waitFor();
  assert.match(await dialog.locator('p').innerText(), new RegExp('^El día «' + days[2].label + '» perderá su distribución propia: todos los días tomarán la de «' + days[0].label + '»\\.'));
  await dialog.getByRole('button', { name: 'Cancelar' }).click();
  await dialog.waitFor({ state: 'detached' });
  await settle(page);
  const s = await host.invoke('get_state');
  assert.equal(s.project.grid_mode, 'custom');
  assert.equal(periodsOf(s, days[2].id), tpl.length - 2);
  assert.equal(s.periods.length, periods.length);
  assert.deepEqual(errors, []);
});

// How far down the work area is, and whether the section's heading, its
// "＋ Añadir" and its column headers are in sight.
const topInSight = (page) =>
  page.evaluate(() => {
    const content = document.querySelector('.content');
    const area = content.getBoundingClientRect();
    const inSight = (el) => {
      const r = el.getBoundingClientRect();
      return r.top >= area.top && r.bottom <= area.bottom;
    };
    return {
      scrollTop: content.scrollTop,
      heading: inSight(document.querySelector('.card-head h2')),
      add: inSight(document.querySelector('.res-add')),
      headers: inSight(document.querySelector('table thead')),
    };
  });

test('a section opens at its top after a scrolled "Profesores", at 960 × 600 and 1366 × 768', async () => {
  const { page, errors } = session;
  await host.invoke('import_builtin_example', { id: 'ies_completo', replace: true });
  await loadAndSettle(page, host.url, 'reload');
  for (const [width, height] of [
    [960, 600],
    [1366, 768],
  ]) {
    await page.setViewportSize({ width, height });
    for (const next of ['Grupos', 'Aulas', 'Asignaturas']) {
      await openTab(page, 'Profesores', 'Profesores');
      await page.locator('.content').evaluate((c) => (c.scrollTop = c.scrollHeight));
      await settle(page);
      assert.ok(await page.locator('.content').evaluate((c) => c.scrollTop > 0), 'Profesores scrolled');
      await openTab(page, next, next);
      await settle(page);
      assert.deepEqual(await topInSight(page), { scrollTop: 0, heading: true, add: true, headers: true }, width + '×' + height + ' ' + next);
      await screenshot(page, 'setup-edges-open-' + next.toLowerCase() + '-' + width);
    }
  }
  assert.deepEqual(errors, []);
});

test('"Profesores" at 960 × 600: its sideways rail is in sight while the table is, and moves the table', async () => {
  const { page, errors } = session;
  await page.setViewportSize({ width: 960, height: 600 });
  await openTab(page, 'Profesores', 'Profesores');
  for (const where of ['top', 'middle']) {
    await page.locator('.content').evaluate((c, w) => (c.scrollTop = w === 'top' ? 0 : c.scrollHeight / 2), where);
    await settle(page);
    const m = await page.evaluate(() => {
      const box = document.querySelector('.table-scroll');
      const rail = document.querySelector('.table-rail');
      if (!rail) return { wider: box.scrollWidth - box.clientWidth, rail: null };
      const area = document.querySelector('.content').getBoundingClientRect();
      const r = rail.getBoundingClientRect();
      const b = box.getBoundingClientRect();
      return {
        wider: box.scrollWidth - box.clientWidth,
        rail: { inSight: r.top >= area.top && r.bottom <= area.bottom + 0.5, left: Math.round(r.left - b.left), width: Math.round(r.width - b.width), reach: rail.scrollWidth - rail.clientWidth },
      };
    });
    await screenshot(page, 'setup-edges-rail-' + where);
    // The example's table is wider than its box at this size.
    assert.ok(m.wider > 0, JSON.stringify(m));
    assert.deepEqual(m.rail, { inSight: true, left: 0, width: 0, reach: m.wider }, where + ': ' + JSON.stringify(m));
  }
  // The rail moves the table, and the table the rail.
  const moved = await page.evaluate(async () => {
    const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const box = document.querySelector('.table-scroll');
    const rail = document.querySelector('.table-rail');
    if (!rail) return null;
    rail.scrollLeft = 40;
    await frames();
    const a = box.scrollLeft;
    box.scrollLeft = 10;
    await frames();
    const b = rail.scrollLeft;
    box.scrollLeft = 0;
    return [a, b];
  });
  assert.deepEqual(moved, [40, 10]);
  await page.locator('.content').evaluate((c) => (c.scrollTop = c.scrollHeight / 2));
  await settle(page);
  await page.evaluate(() => (document.querySelector('.table-scroll').scrollLeft = 1000));
  await settle(page);
  await screenshot(page, 'setup-edges-rail-scrolled');
  assert.deepEqual(errors, []);
});

test('"Sesiones": a support teacher\'s name reads whole over two lines at 1320 × 840 and 1366 × 768; the empty list reads inside its box at 960 × 600', async () => {
  const { page, errors } = session;
  const s = await host.invoke('get_state');
  const name = (list, id) => list.find((x) => x.id === id)?.name ?? '';
  // The activity with the longest support teacher's name.
  const sup = [...s.supports].sort((a, b) => name(s.teachers, b.teacher_id).length - name(s.teachers, a.teacher_id).length)[0];
  const act = s.activities.find((a) => a.id === sup.activity_id);
  const group = name(s.groups, act.group_id);
  for (const [width, height] of [
    [1320, 840],
    [1366, 768],
  ]) {
    await page.setViewportSize({ width, height });
    await openTab(page, 'Sesiones', 'Sesiones');
    await page.locator('.seg button', { hasText: 'Por grupo' }).click();
    await page.locator('.activities-bar .ss-trigger').click();
    await page.locator('.ss-search').fill(group);
    await page.locator('.ss-search').press('Enter');
    await page.locator('.activities-bar .ss-current', { hasText: group }).waitFor();
    await settle(page);
    const choices = await page.locator('.support-row .choice').evaluateAll((list) =>
      list.map((c) => {
        const text = c.querySelector('.choice-text');
        return { name: text.textContent, whole: text.scrollHeight <= text.clientHeight + 1 && text.scrollWidth <= text.clientWidth + 1, lines: Math.round(text.getBoundingClientRect().height / 16) };
      }),
    );
    assert.ok(choices.some((c) => c.name === name(s.teachers, sup.teacher_id)), JSON.stringify(choices));
    assert.deepEqual(choices.filter((c) => !c.whole), [], width + '×' + height);
    await page.locator('.support-row').first().scrollIntoViewIfNeeded();
    await screenshot(page, 'setup-edges-support-' + width);
  }

  await host.invoke('upsert_group', { g: { id: 'g_vacio', name: 'Grupo sin sesiones', size: null, max_sessions: null } });
  await loadAndSettle(page, host.url, 'reload');
  for (const [width, height] of [
    [960, 600],
    [1366, 768],
  ]) {
    await page.setViewportSize({ width, height });
    await openTab(page, 'Sesiones', 'Sesiones');
    await page.locator('.seg button', { hasText: 'Por grupo' }).click();
    await page.locator('.activities-bar .ss-trigger').click();
    await page.locator('.ss-search').fill('Grupo sin sesiones');
    await page.locator('.ss-search').press('Enter');
    const empty = page.locator('.activities-empty');
    await empty.waitFor();
    await settle(page);
    const m = await empty.evaluate((el) => {
      const box = document.querySelector('.table-scroll').getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(el);
      const rects = [...range.getClientRects()];
      return { text: el.textContent, left: Math.min(...rects.map((r) => r.left)) - box.left, right: box.right - Math.max(...rects.map((r) => r.right)) };
    });
    await screenshot(page, 'setup-edges-empty-list-' + width);
    assert.equal(m.text, 'Sin sesiones para Grupo sin sesiones. Pulsa «Añadir sesión».');
    assert.ok(m.left >= 0 && m.right >= 0, width + '×' + height + ': ' + JSON.stringify(m));
  }
  assert.deepEqual(errors, []);
});

test('a narrow "Comida" break at 960 × 600 and 1366 × 768: never cut in the middle of a word; "…" with its name in the tooltip when it does not fit', async () => {
  const { page, errors } = session;
  const s = await host.invoke('get_state');
  const days = [...s.days].sort((a, b) => a.position - b.position);
  const slot = (id, start, end, kind = 'slot', label = '') => ({ id, label, position: 0, start_min: start, end_min: end, kind });
  const template = [slot('c1', 480, 540), slot('c2', 540, 600), slot('c3', 600, 660), slot('com', 660, 680, 'break', 'Comida'), slot('c4', 680, 740), slot('c5', 740, 800), slot('c6', 800, 860), slot('c7', 860, 920)];
  await host.invoke('replace_grid', { mode: 'uniform', days, templateSlots: template, periods: [] });
  await loadAndSettle(page, host.url, 'reload');
  for (const [width, height] of [
    [960, 600],
    [1366, 768],
  ]) {
    await page.setViewportSize({ width, height });
    await openTab(page, 'Distribución', 'Distribución horaria');
    const brk = page.locator('#slot-com');
    await brk.waitFor();
    await settle(page);
    const m = await brk.evaluate((el) => {
      const label = el.querySelector('.tl-label');
      const cs = getComputedStyle(label);
      const pieces = [...label.querySelectorAll('.tl-piece')];
      return {
        text: label.textContent,
        lines: Math.round(label.getBoundingClientRect().height / parseFloat(cs.lineHeight)),
        // Inside the block, and cut only with "…".
        inside: label.scrollWidth <= label.clientWidth && label.getBoundingClientRect().right <= el.getBoundingClientRect().right,
        cut: pieces.some((p) => p.scrollWidth > p.clientWidth),
        ellipsis: pieces.every((p) => p.scrollWidth <= p.clientWidth || getComputedStyle(p).textOverflow === 'ellipsis'),
        title: el.title,
      };
    });
    await screenshot(page, 'setup-edges-narrow-break-' + width);
    assert.equal(m.text, 'Comida');
    assert.equal(m.lines, 1, width + '×' + height + ': one word on one line: ' + JSON.stringify(m));
    assert.ok(m.inside && m.ellipsis, JSON.stringify(m));
    if (width === 960) assert.ok(m.cut, '20 minutes at 960 px are too narrow for "Comida": ' + JSON.stringify(m));
    assert.match(m.title, /^Comida · /);
  }
  assert.deepEqual(errors, []);
});
