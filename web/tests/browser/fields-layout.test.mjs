// The setup tables' fields as a user sees them at 1320 × 840: the page's own
// field style (the same numbers the window's engine is held to), whole subject
// names in "Sesiones" in each of its views, names too long for their field
// cut with "…" and whole in the tooltip, and an over-limit load pill of
// "Profesores" inside its column with its "!" in sight.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, loadAndSettle, openPage, openTab, projectFolder, screenshot, settle, startHost, untilState, newProjectByPage } from './harness.mjs';

// The field height, the height of a name choice (two lines) and the row
// height of "Sesiones"; the window's test holds WebKitGTK to the same numbers.
const fieldHeight = 30;
const choiceHeight = 40;
const rowHeight = 48;
// A subject name of this many characters reads whole in every view.
const wholeSubjectChars = 30;

let host, browser, files, session;
before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
  const { page } = session;
  await newProjectByPage(page, host, files.path('Campos.vestrano'));
  await host.invoke('import_builtin_example', { id: 'case2_ies', replace: true });
  // A 30-character subject fixed to a room, for the room view.
  const s = await host.invoke('get_state');
  const group = s.groups.find((g) => g.name === '1º SMR A');
  const subject = s.subjects.find((x) => x.name === 'Sistemas Operativos Monopuesto');
  const room = s.rooms.find((r) => r.name === 'Aula de Informática 1');
  const a = s.activities.find((x) => x.group_id === group.id && x.subject_id === subject.id);
  await host.invoke('upsert_activity', { a: { ...a, room_fixed: room.id } });
  await loadAndSettle(page, host.url, 'reload');
  await page.locator('.topbar h1').waitFor();
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

// Picks an entity of the current axis through the searchable choice.
async function pick(page, name) {
  await page.locator('.activities-bar .ss-trigger').click();
  await page.locator('.ss-search').fill(name);
  await page.locator('.ss-search').press('Enter');
  await page.locator('.activities-bar .ss-current', { hasText: name }).waitFor();
  await settle(page);
}

// Every select and number field of the table: its look, the text it shows,
// whether that text fits, and its tooltip; every name choice: its box's look,
// whether its name reads whole on its two lines, the unseen list over it;
// every header that is cut; the heights of the activity rows; whether the
// table scrolls sideways.
function measureTable(page) {
  return page.evaluate(() => {
    const canvas = document.createElement('canvas').getContext('2d');
    const choices = [...document.querySelectorAll('table.activities .choice')].map((box) => {
      const cs = getComputedStyle(box);
      const text = box.querySelector('.choice-text');
      const select = box.querySelector('select');
      const b = box.getBoundingClientRect();
      const s = select.getBoundingClientRect();
      return {
        label: select.getAttribute('aria-label'),
        text: select.selectedOptions[0]?.text ?? '',
        shown: text.textContent,
        whole: text.scrollHeight <= text.clientHeight + 1 && text.scrollWidth <= text.clientWidth + 1,
        title: select.title,
        height: b.height,
        look: [cs.borderTopWidth, cs.borderTopLeftRadius, cs.fontSize].join(' '),
        covered: Math.abs(s.left - b.left) < 0.5 && Math.abs(s.right - b.right) < 0.5 && Math.abs(s.top - b.top) < 0.5 && Math.abs(s.bottom - b.bottom) < 0.5,
        unseen: getComputedStyle(select).opacity === '0',
      };
    });
    const fields = [...document.querySelectorAll('table.activities select.field, table.activities input.field[type=number]')].filter((el) => !el.closest('.choice')).map((el) => {
      const cs = getComputedStyle(el);
      canvas.font = cs.font;
      const text = el.tagName === 'SELECT' ? (el.selectedOptions[0]?.text ?? '') : el.value || el.placeholder;
      const room = el.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
      return {
        label: el.getAttribute('aria-label') ?? el.title,
        tag: el.tagName,
        text,
        fits: canvas.measureText(text).width <= room + 0.5,
        title: el.title,
        appearance: cs.appearance,
        overflow: cs.textOverflow,
        height: el.getBoundingClientRect().height,
        border: cs.borderTopWidth,
        radius: cs.borderTopLeftRadius,
        padding: cs.paddingTop + ' ' + cs.paddingLeft,
        fontSize: cs.fontSize,
      };
    });
    const cutHeaders = [...document.querySelectorAll('table.activities th')].filter((th) => th.scrollWidth > th.clientWidth).map((th) => th.textContent);
    const rows = [...document.querySelectorAll('table.activities tbody tr[data-activity-id]:not(.support-row)')].map((r) => r.getBoundingClientRect().height);
    const box = document.querySelector('.table-scroll');
    return { fields, choices, cutHeaders, rows, sideways: box.scrollWidth - box.clientWidth };
  });
}

const views = [
  ['Por grupo', '1º SMR A', 'grupo', ['Montaje y Mantenimiento de Equipos', 'Redes Locales', 'Sistemas Operativos Monopuesto', 'Inglés Técnico']],
  ['Por profesor', 'Marina Quiles Escudero', 'profesor', ['Sistemas Operativos Monopuesto', 'Sistemas Operativos Monopuesto']],
  ['Por aula', 'Aula de Informática 1', 'aula', ['Sistemas Operativos Monopuesto']],
];

test('"Sesiones" in each view: whole subject names, no cut header, cut names end in "…" with the whole name in the tooltip', async () => {
  const { page, errors } = session;
  await openTab(page, 'Sesiones', 'Sesiones');
  for (const [button, entity, shot, subjects] of views) {
    await page.locator('.seg button', { hasText: button }).click();
    await pick(page, entity);
    const m = await measureTable(page);
    const shown = m.choices.filter((f) => f.label === 'Asignatura');
    assert.deepEqual(shown.map((f) => f.text), subjects, button);
    for (const f of shown) {
      if (f.text.length <= wholeSubjectChars) assert.ok(f.whole, button + ': «' + f.text + '» se corta');
    }
    assert.deepEqual(m.cutHeaders, [], button + ': cabeceras cortadas');
    assert.equal(m.sideways, 0, button + ': la tabla se desplaza de lado');
    for (const f of m.choices) {
      assert.equal(f.shown, f.text, button + ': ' + f.label);
      if (!f.whole) assert.ok(f.title.endsWith(f.text), button + ': sin el nombre entero en «' + f.title + '»');
    }
    for (const f of m.fields.filter((x) => x.tag === 'SELECT')) {
      assert.equal(f.overflow, 'ellipsis', button + ': ' + f.label);
      if (!f.fits) assert.ok(f.title.endsWith(f.text), button + ': sin el nombre entero en «' + f.title + '»');
    }
    await screenshot(page, 'fields-sesiones-' + shot);
  }
  assert.deepEqual(errors, []);
});

test('the fields of "Sesiones" have the page\'s own look: flat, 30 px, number fields drawn as text fields; name choices 40 px boxes under their unseen list; rows 48 px', async () => {
  const { page } = session;
  await openTab(page, 'Sesiones', 'Sesiones');
  await page.locator('.seg button', { hasText: 'Por grupo' }).click();
  await pick(page, '1º SMR A');
  const m = await measureTable(page);
  assert.ok(m.fields.length >= 8, 'campos: ' + m.fields.length);
  assert.ok(m.choices.length >= 8, 'nombres: ' + m.choices.length);
  for (const f of m.choices) {
    const what = f.label + ' «' + f.text + '»';
    assert.ok(Math.abs(f.height - choiceHeight) < 0.5, what + ': ' + f.height + ' px');
    assert.equal(f.look, '1px 6px 13px', what);
    assert.ok(f.covered && f.unseen, what + ': la lista no cubre la caja');
  }
  for (const f of m.fields) {
    const what = f.label + ' «' + f.text + '»';
    assert.equal(f.appearance, f.tag === 'SELECT' ? 'none' : 'textfield', what);
    assert.ok(Math.abs(f.height - fieldHeight) < 0.5, what + ': ' + f.height + ' px');
    assert.deepEqual([f.border, f.radius, f.padding, f.fontSize], ['1px', '6px', '6px 8px', '13px'], what);
  }
  assert.deepEqual(m.rows, m.rows.map(() => rowHeight));
});

test('"Profesores": an over-limit load pill stays in its column with its "!" clear of the colour swatch', async () => {
  const { page, errors } = session;
  // A limit of 10 h for every teacher: the ones above it draw the longest
  // pills ("14 h 40 min / 10 h", "16 ses.", "!").
  const s = await host.invoke('get_state');
  for (const t of s.teachers) await host.invoke('upsert_teacher', { t: { ...t, max_hours: 10 } });
  await untilState(host, (x) => x.teachers.every((t) => t.max_hours === 10), 'límite 10 h');
  await loadAndSettle(page, host.url, 'reload');
  await openTab(page, 'Profesores', 'Profesores');
  const faults = await page.evaluate(() => {
    const out = [];
    const pills = [...document.querySelectorAll('.res-table .pill.load.over')];
    if (pills.length < 2) out.push('píldoras sobre el límite: ' + pills.length);
    for (const pill of pills) {
      const row = pill.closest('tr');
      const cell = pill.closest('td').getBoundingClientRect();
      const p = pill.getBoundingClientRect();
      const name = row.querySelector('.name-field input')?.value;
      if (p.left < cell.left || p.right > cell.right) out.push(name + ': la píldora sale de su columna (' + Math.round(p.width) + ' px)');
      const tip = pill.querySelector('.warn-tip-ic');
      if (!tip) {
        out.push(name + ': sin «!»');
        continue;
      }
      const t = tip.getBoundingClientRect();
      const swatch = row.querySelector('.color-input').getBoundingClientRect();
      if (t.right > swatch.left && t.left < swatch.right) out.push(name + ': el «!» bajo la muestra de color');
      const hit = document.elementFromPoint(t.left + t.width / 2, t.top + t.height / 2);
      if (!tip.contains(hit)) out.push(name + ': el «!» tapado');
    }
    return out;
  });
  assert.deepEqual(faults, []);
  await screenshot(page, 'fields-profesores-over');
  assert.deepEqual(errors, []);
});
