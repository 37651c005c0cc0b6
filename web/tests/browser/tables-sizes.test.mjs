// The setup tables at the window sizes the program opens at, on the largest
// built-in example: the name column keeps about twenty characters, names read
// whole or end in "…" with the whole name in the tooltip, headers never run
// into each other, and every control of a row can be reached (sideways
// scrolling keeps the names in view). Also: an over-limit explanation reads
// whole on the last rows, the availability search picks from the text typed
// when Enter follows at once, and limits are stored bounded by the week.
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
  steadyOptions,
  untilState,
} from './harness.mjs';

const sizes = [
  [960, 600],
  [1024, 700],
  [1320, 840],
  [1366, 768],
];
// About twenty characters of a name, at the least, in every name field.
const twentyChars = 'Mercedes Jiménez Nav';

let host, browser, files, session, state;
before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
  await newProjectByPage(session.page, host, files.path('Tablas.vestrano'));
  await host.invoke('import_builtin_example', { id: 'ies_completo', replace: true });
  state = await host.invoke('get_state');
  await loadAndSettle(session.page, host.url, 'reload');
  await session.page.locator('.topbar h1').waitFor();
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

// What a table looks like on screen: its cut or overlapping headers, its
// names that neither read whole nor end in "…" with the whole name in the
// tooltip, how much of twenty characters its name fields hold, whether the
// page itself scrolls sideways.
function measure(page) {
  return page.evaluate((twenty) => {
    // Text widths as the page lays them out.
    const probe = document.body.appendChild(document.createElement('span'));
    probe.style.cssText = 'position:fixed;left:-9999px;white-space:pre;';
    const textWidth = (text, font) => {
      probe.style.font = font;
      probe.textContent = text;
      return probe.getBoundingClientRect().width;
    };
    const box = document.querySelector('.table-scroll');
    const table = box.querySelector('table');
    const faults = [];
    for (const th of table.querySelectorAll('thead th')) {
      if (th.scrollWidth > th.clientWidth + 0.5) faults.push('cabecera cortada: ' + th.textContent);
    }
    const headers = [...table.querySelectorAll('thead th')].map((th) => th.getBoundingClientRect());
    headers.forEach((h, i) => {
      if (i > 0 && h.left < headers[i - 1].right - 0.5) faults.push('cabeceras solapadas: ' + i);
    });
    let twentyFits = true;
    // Name fields of the resource tables: one line, "…" when cut.
    for (const input of table.querySelectorAll('tbody .name-field input')) {
      const cs = getComputedStyle(input);
      const room = input.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
      if (textWidth(twenty, cs.font) > room + 0.5) twentyFits = false;
      const fits = textWidth(input.value, cs.font) <= room + 0.5;
      if (!fits && (cs.textOverflow !== 'ellipsis' || input.title !== input.value)) faults.push('nombre cortado sin «…» ni nombre entero: ' + input.value);
    }
    // Name choices of "Sesiones": up to two lines, "…" when cut.
    const choices = [...table.querySelectorAll('tbody .choice')].map((c) => {
      const text = c.querySelector('.choice-text');
      const select = c.querySelector('select');
      const name = select.selectedOptions[0]?.text ?? '';
      const whole = text.scrollHeight <= text.clientHeight + 1 && text.scrollWidth <= text.clientWidth + 1;
      if (!whole && select.title !== name) faults.push('nombre cortado sin el nombre entero en el tooltip: ' + name);
      return { name, whole, label: select.getAttribute('aria-label') };
    });
    probe.remove();
    const page = document.scrollingElement;
    if (page.scrollWidth > page.clientWidth) faults.push('la página se desplaza de lado');
    const content = document.querySelector('.content');
    if (content.scrollWidth > content.clientWidth) faults.push('el área de trabajo se desplaza de lado');
    return { faults, twentyFits, choices, sideways: box.scrollWidth - box.clientWidth };
  }, twentyChars);
}

// Every control of the first and the last row can be reached: scrolled into
// the box's sight (sideways if need be) it is the element under its centre,
// and the row's first name is still in view then.
async function unreachable(page) {
  const rows = await page.evaluate(() => {
    const body = document.querySelector('.table-scroll tbody');
    const all = [...body.querySelectorAll(':scope > tr')].filter((r) => r.querySelector('input, select, button'));
    return all.length === 0 ? [] : [0, all.length - 1];
  });
  const out = [];
  for (const index of rows) {
    out.push(
      ...(await page.evaluate(async (index) => {
        const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        const box = document.querySelector('.table-scroll');
        const row = [...box.querySelectorAll('tbody > tr')].filter((r) => r.querySelector('input, select, button'))[index];
        const faults = [];
        const controls = [...row.querySelectorAll('input, select, button, .warn-tip')];
        const nameOf = () => row.querySelector('.name-field input, .choice');
        for (const el of controls) {
          box.scrollLeft = 0;
          row.scrollIntoView({ block: 'center' });
          await frames();
          // Sideways: as far as needed to bring the control's right edge in.
          const over = el.getBoundingClientRect().right - box.getBoundingClientRect().right;
          if (over > 0) box.scrollLeft = over + 8;
          await frames();
          const r = el.getBoundingClientRect();
          const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          const what = el.getAttribute('aria-label') || el.title || el.textContent || el.tagName;
          if (!hit || !(el === hit || el.contains(hit) || hit.contains(el) || (el.closest('.choice') && el.closest('.choice').contains(hit)))) {
            faults.push('fila ' + (index + 1) + ': «' + what + '» fuera de alcance');
          }
          const name = nameOf();
          if (name) {
            const n = name.getBoundingClientRect();
            const atName = document.elementFromPoint(n.left + Math.min(20, n.width / 2), n.top + n.height / 2);
            if (!atName || !(name.contains(atName) || atName.contains(name))) faults.push('fila ' + (index + 1) + ': el nombre no se ve con «' + what + '» a la vista');
          }
        }
        box.scrollLeft = 0;
        return faults;
      }, index)),
    );
  }
  return out;
}

// A picture with the table scrolled as far right as it goes.
async function screenshotScrolled(page, name) {
  await page.evaluate(() => {
    const box = document.querySelector('.table-scroll');
    box.scrollLeft = box.scrollWidth;
  });
  await settle(page);
  await screenshot(page, name);
  await page.evaluate(() => (document.querySelector('.table-scroll').scrollLeft = 0));
}

// The entity of each "Sesiones" view whose activities show the longest
// names of up to thirty characters.
function longestEntity(axis) {
  const name = (list, id) => list.find((x) => x.id === id)?.name ?? '';
  const shown = (a) =>
    [name(state.subjects, a.subject_id), axis !== 'group' ? name(state.groups, a.group_id) : '', axis !== 'teacher' ? name(state.teachers, a.teacher_id) : '', axis !== 'room' ? name(state.rooms, a.room_fixed) : '']
      .filter((n) => n.length <= 30)
      .reduce((m, n) => Math.max(m, n.length), 0);
  const list = axis === 'group' ? state.groups : axis === 'teacher' ? state.teachers : state.rooms;
  const key = axis === 'group' ? 'group_id' : axis === 'teacher' ? 'teacher_id' : 'room_fixed';
  let best = null;
  for (const e of list) {
    const acts = state.activities.filter((a) => a[key] === e.id);
    const score = acts.reduce((m, a) => Math.max(m, shown(a)), 0) * 100 + acts.length;
    if (!best || score > best.score) best = { name: e.name, score };
  }
  return best.name;
}

async function pickEntity(page, name) {
  await page.locator('.activities-bar .ss-trigger').click();
  await page.locator('.ss-search').fill(name);
  await page.locator('.ss-search').press('Enter');
  await page.locator('.activities-bar .ss-current', { hasText: name }).waitFor();
  await settle(page);
}

const resourceTables = ['Profesores', 'Grupos', 'Aulas', 'Asignaturas'];
const views = [
  ['Por grupo', 'group'],
  ['Por profesor', 'teacher'],
  ['Por aula', 'room'],
];

test('the four resource tables at each window size: twenty characters of a name, names whole or in "…" with the tooltip, headers apart, every control reachable with the name in view', async () => {
  const { page, errors } = session;
  const faults = [];
  for (const [width, height] of sizes) {
    await page.setViewportSize({ width, height });
    for (const title of resourceTables) {
      await openTab(page, title, title);
      await settle(page);
      const where = width + '×' + height + ' ' + title + ': ';
      const m = await measure(page);
      if (!m.twentyFits) faults.push(where + 'el campo del nombre no cabe veinte caracteres');
      faults.push(...m.faults.map((f) => where + f));
      faults.push(...(await unreachable(page)).map((f) => where + f));
      await screenshot(page, 'tables-' + title.toLowerCase() + '-' + width);
      if (m.sideways > 0) await screenshotScrolled(page, 'tables-' + title.toLowerCase() + '-' + width + '-scrolled');
    }
  }
  assert.deepEqual(faults, []);
  assert.deepEqual(errors, []);
});

test('"Sesiones" in its three views at each window size: names of up to thirty characters whole at 1320 and 1366, every control reachable with the names in view', async () => {
  const { page, errors } = session;
  const faults = [];
  for (const [width, height] of sizes) {
    await page.setViewportSize({ width, height });
    await openTab(page, 'Sesiones', 'Sesiones');
    for (const [button, axis] of views) {
      await page.locator('.seg button', { hasText: button }).click();
      await pickEntity(page, longestEntity(axis));
      const where = width + '×' + height + ' ' + button + ': ';
      const m = await measure(page);
      faults.push(...m.faults.map((f) => where + f));
      if (m.choices.length < 3) faults.push(where + 'pocas filas: ' + m.choices.length);
      if (width >= 1320) {
        for (const c of m.choices.filter((x) => x.name.length <= 30 && !x.whole)) faults.push(where + c.label + ' «' + c.name + '» no se lee entero');
        if (m.sideways > 0) faults.push(where + 'la tabla se desplaza de lado');
      }
      faults.push(...(await unreachable(page)).map((f) => where + f));
      await screenshot(page, 'tables-sesiones-' + axis + '-' + width);
      if (m.sideways > 0) await screenshotScrolled(page, 'tables-sesiones-' + axis + '-' + width + '-scrolled');
    }
  }
  assert.deepEqual(faults, []);
  assert.deepEqual(errors, []);
});

test('"Disponibilidad" at each window size: the matrix and its controls in sight, the chosen name whole or in "…" with its tooltip', async () => {
  const { page, errors } = session;
  const faults = [];
  for (const [width, height] of sizes) {
    await page.setViewportSize({ width, height });
    await openTab(page, 'Disponibilidad', 'Disponibilidad');
    for (const type of ['Profesores', 'Sesiones']) {
      await page.locator('.card-head .seg button', { hasText: type }).click();
      await page.locator('.avail-matrix').waitFor();
      await settle(page);
      const where = width + '×' + height + ' ' + type + ': ';
      const f = await page.evaluate(() => {
        const out = [];
        const content = document.querySelector('.content');
        if (content.scrollWidth > content.clientWidth) out.push('el área de trabajo se desplaza de lado');
        const card = document.querySelector('.card').getBoundingClientRect();
        for (const el of document.querySelectorAll('.avail-matrix th, .avail-matrix td, .card-head button')) {
          const r = el.getBoundingClientRect();
          if (r.left < card.left - 0.5 || r.right > card.right + 0.5) out.push('fuera de la tarjeta: ' + (el.title || el.textContent));
        }
        const current = document.querySelector('.card-head .ss-current');
        if (current.scrollWidth > current.clientWidth && (getComputedStyle(current).textOverflow !== 'ellipsis' || current.title !== current.textContent)) {
          out.push('nombre elegido cortado sin tooltip: ' + current.textContent);
        }
        return out;
      });
      faults.push(...f.map((x) => where + x));
      await screenshot(page, 'tables-disponibilidad-' + type.toLowerCase() + '-' + width);
    }
  }
  assert.deepEqual(faults, []);
  assert.deepEqual(errors, []);
});

// The bubble of the tip under the pointer: its box, and whether it lies
// wholly inside the window.
function bubbleBox(page) {
  return page.evaluate(() => {
    const bubble = document.querySelector('[role="tooltip"]');
    if (!bubble) return null;
    const r = bubble.getBoundingClientRect();
    return { text: bubble.textContent, inside: r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight, height: r.height, inBody: bubble.parentElement === document.body };
  });
}

test('an over-limit explanation on the last row reads whole inside the window ("Profesores" and "Grupos")', async () => {
  const { page, errors } = session;
  await page.setViewportSize({ width: 1366, height: 768 });
  const s = await host.invoke('get_state');
  const lastTeacher = s.teachers[s.teachers.length - 1];
  const lastGroup = s.groups[s.groups.length - 1];
  await host.invoke('upsert_teacher', { t: { ...lastTeacher, max_hours: 1 } });
  await host.invoke('upsert_group', { g: { ...lastGroup, max_sessions: 1 } });
  await loadAndSettle(page, host.url, 'reload');
  const cases = [
    ['Profesores', lastTeacher.name + ': sobre el límite'],
    ['Grupos', lastGroup.name + ': más sesiones que huecos'],
  ];
  for (const [title, label] of cases) {
    await openTab(page, title, title);
    const pill = page.locator('.pill.over', { has: page.getByLabel(label) });
    await pill.scrollIntoViewIfNeeded();
    await pill.hover();
    await page.locator('[role="tooltip"]').waitFor();
    const box = await bubbleBox(page);
    assert.ok(box.inside && box.inBody, title + ': ' + JSON.stringify(box));
    assert.ok(box.height > 40, title + ': la explicación tiene ' + box.height + ' px');
    assert.match(box.text, /\d+ sesiones .*límite/);
    await screenshot(page, 'tables-over-' + title.toLowerCase());
    await page.mouse.move(0, 0);
    await page.locator('[role="tooltip"]').waitFor({ state: 'detached' });
  }
  await host.invoke('upsert_teacher', { t: lastTeacher });
  await host.invoke('upsert_group', { g: lastGroup });
  assert.deepEqual(errors, []);
});

test('the availability search: Enter right after the last key picks from what the field holds; the marks go to that teacher', async () => {
  const { page, errors } = session;
  await page.setViewportSize({ width: 1320, height: 840 });
  for (const [id, name] of [
    ['t_cv', 'Carmen Vidal'],
    ['t_cvr', 'Carmen Vidal Ruiz'],
  ]) {
    await host.invoke('upsert_teacher', { t: { id, name, color: null, department: null, max_hours: null } });
  }
  await loadAndSettle(page, host.url, 'reload');
  await openTab(page, 'Disponibilidad', 'Disponibilidad');
  await page.locator('.card-head .seg button', { hasText: 'Profesores' }).click();
  const current = page.locator('.card-head .ss-current');
  // Each query, typed and followed by Enter with no wait for the list.
  for (const [query, name, id] of [
    ['Ruiz', 'Carmen Vidal Ruiz', 't_cvr'],
    ['Adrián', 'Adrián Ibáñez Galindo', null],
    ['Ruiz', 'Carmen Vidal Ruiz', 't_cvr'],
  ]) {
    await page.locator('.card-head .ss-trigger').click();
    await page.locator('.ss-search').waitFor();
    await page.locator('.ss-search').evaluate(async (field, text) => {
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      setValue.call(field, text);
      field.dispatchEvent(new Event('input', { bubbles: true }));
      // What a fast typist leaves between the last key and Enter: the page
      // has drawn the key, not the list it filters.
      await Promise.resolve();
      field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    }, query);
    await page.locator('.ss-panel').waitFor({ state: 'detached' });
    assert.equal(await current.textContent(), name, query);
    if (id) {
      const before = (await host.invoke('get_state')).unavailabilities.filter((u) => u.resource === 'teacher' && u.resource_id === id).length;
      await page.locator('.avail-cell').nth(before).click();
      const s = await untilState(host, (x) => x.unavailabilities.filter((u) => u.resource === 'teacher' && u.resource_id === id).length === before + 1, 'la marca de ' + name);
      assert.equal(s.unavailabilities.filter((u) => u.resource_id === 't_cv').length, 0, 'nada para «Carmen Vidal»');
    }
  }
  // Real keys too, Enter straight after the last one.
  await page.locator('.card-head .ss-trigger').click();
  await page.locator('.ss-search').pressSequentially('Ruiz');
  await page.keyboard.press('Enter');
  assert.equal(await current.textContent(), 'Carmen Vidal Ruiz');
  assert.deepEqual(errors, []);
});

test('"Máx. h/sem" and "Máx. ses." store no more than the week holds and show the stored value once left', async () => {
  const { page, errors } = session;
  await page.setViewportSize({ width: 1320, height: 840 });
  const s = await host.invoke('get_state');
  // ies_completo: 35 teaching cells of 55 minutes, 32 h 5 min.
  const cells = 35;
  const hours = Math.ceil((cells * 55) / 60);
  const cases = [
    ['Profesores', 'teachers', 'max_hours', hours],
    ['Grupos', 'groups', 'max_sessions', cells],
    ['Aulas', 'rooms', 'max_sessions', cells],
  ];
  for (const [title, list, field, cap] of cases) {
    await openTab(page, title, title);
    const first = s[list][0];
    const row = page.locator('.res-table tbody tr', { has: page.locator(`.name-field input[title="${first.name}"]`) });
    const input = row.locator('input[title^="Vacío"]');
    await input.click();
    await input.fill('');
    await page.keyboard.type('99999999999');
    assert.equal(await input.inputValue(), '99999999999', title + ': keeps what is typed while focused');
    await page.keyboard.press('Tab');
    await untilState(host, (x) => x[list][0][field] === cap, title + ': ' + field + ' = ' + cap);
    assert.equal(await input.inputValue(), String(cap), title + ': shows the stored value');
    await input.fill('12');
    await page.keyboard.press('Tab');
    await untilState(host, (x) => x[list][0][field] === 12, title + ': ' + field + ' = 12');
  }
  const pill = await page.locator('.res-table tbody tr').first().locator('.pill').textContent();
  assert.doesNotMatch(pill, /99999/);
  for (const t of s.teachers.slice(0, 1)) await host.invoke('upsert_teacher', { t });
  assert.deepEqual(errors, []);
});

// Last, for it replaces the example: the timetable of a school with
// 45-minute periods and support teachers.
test('a timetable cell of a 45-minute period at 1320 × 840: the teacher and the room read whole, the subject too unless the cell lists a support teacher (then in the tooltip)', async () => {
  const { page, errors } = session;
  await page.setViewportSize({ width: 1320, height: 840 });
  await host.invoke('import_builtin_example', { id: 'colegio_primaria', replace: true });
  await host.invoke('generate', { opts: steadyOptions({ seed: 7, portfolio: 2 }) });
  const s = await host.invoke('get_state');
  const support = s.activities.find((a) => a.id === s.supports[0].activity_id);
  const group = s.groups.find((g) => g.id === support.group_id);
  await loadAndSettle(page, host.url, 'reload');
  await page.locator('.nav-item', { hasText: 'Horario' }).click();
  await page.locator('.view-bar .ss-trigger').click();
  await page.locator('.ss-search').fill(group.name);
  await page.locator('.ss-search').press('Enter');
  await page.locator('.tt-support-chip').first().waitFor();
  await settle(page);
  const faults = await page.evaluate(() => {
    const out = [];
    const cut = (el) => el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1;
    const cells = [...document.querySelectorAll('.tt-cell')];
    for (const cell of cells) {
      for (const el of cell.querySelectorAll('.meta > span')) if (cut(el)) out.push('cortado: ' + el.textContent + ' en ' + cell.title);
      const subject = cell.querySelector('.subj-text');
      if (cut(subject) && !(cell.querySelector('.tt-support') && cell.title.startsWith(subject.textContent))) out.push('asignatura cortada: ' + cell.title);
    }
    return { out, cells: cells.length };
  });
  assert.ok(faults.cells >= 25, 'celdas: ' + faults.cells);
  assert.deepEqual(faults.out, []);
  await screenshot(page, 'tables-timetable-primaria');
  assert.deepEqual(errors, []);
});
