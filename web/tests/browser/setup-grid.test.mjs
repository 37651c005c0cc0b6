// The distribution page on the test host: a week built only through the
// page (days, classes, a break placed on the timeline), real pointer drags
// checked in the back end's state, and the question before a replacement
// that would delete availability marks.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import {
  launchBrowser,
  loadAndSettle,
  newProjectByPage,
  openPage,
  projectFolder,
  screenshot,
  settle,
  startHost,
  toasts,
  untilSome,
  untilState,
  untilStateReads,
} from './harness.mjs';

let host, browser, files, session;
before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
  const { page } = session;
  await newProjectByPage(page, host, files.path('Colegio.vestrano'));
  await page.locator('.nav-item', { hasText: 'Distribución' }).click();
  await page.getByRole('heading', { name: 'Distribución horaria' }).waitFor();
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

const state = () => host.invoke('get_state');
const times = (slots) =>
  [...slots].sort((a, b) => a.start_min - b.start_min).map((s) => [s.kind, s.start_min, s.end_min]);

// Waits until the back end's state satisfies a condition.
const until = (check, what) => untilState(host, check, what);

test('five days, four classes and a break placed on the timeline, only through the page', async () => {
  const { page, errors } = session;
  for (const name of ['Lun', 'Mar', 'Mié', 'Jue', 'Vie']) {
    await page.locator('.day-cell', { hasText: name }).click();
  }
  const hora = page.locator('.tpl-tools').getByRole('button', { name: '＋ Hora' });
  for (let i = 1; i <= 4; i++) {
    await hora.click();
    await page.locator('.timeline .tl-block').nth(i - 1).waitFor();
  }
  let s = await until((x) => x.template_slots.length === 4 && x.days.length === 5, 'cuatro clases y cinco días');
  assert.deepEqual(times(s.template_slots), [
    ['slot', 480, 540],
    ['slot', 540, 600],
    ['slot', 600, 660],
    ['slot', 660, 720],
  ]);
  assert.deepEqual(
    s.days.map((d) => [d.code, d.label, d.enabled]).sort(),
    [['FRI', 'Viernes', true], ['MON', 'Lunes', true], ['THU', 'Jueves', true], ['TUE', 'Martes', true], ['WED', 'Miércoles', true]],
  );
  await page.getByRole('button', { name: '＋ Descanso' }).click();
  await page.locator('.tl-place-hint').waitFor();
  // Between the 2nd and the 3rd class (10:00).
  const band = await page.locator('.timeline').boundingBox();
  const [lo, hi] = [450, 750];
  const x = band.x + ((600 - lo) / (hi - lo)) * band.width;
  await page.mouse.move(x - 20, band.y + 60);
  await page.mouse.move(x, band.y + 60);
  await page.locator('.tl-ghost').waitFor({ state: 'visible' });
  await screenshot(page, 'setup-grid-placing-break');
  await page.mouse.down();
  await page.mouse.up();
  s = await untilTimes([
    ['slot', 480, 540],
    ['slot', 540, 600],
    ['break', 600, 630],
    ['slot', 630, 690],
    ['slot', 690, 750],
  ]);
  assert.equal(s.template_slots.find((t) => t.kind === 'break').label, 'Descanso');
  await page.locator('.tl-place-hint').waitFor({ state: 'detached' });
  await settle(page);
  await screenshot(page, 'setup-grid-uniform');
  assert.equal(await toasts(page).count(), 0);
  assert.deepEqual(errors, []);
});

// Waits until the template has exactly these [kind, start, end], then
// returns the state; on a timeout the last layout is compared for the report.
async function untilTimes(expected) {
  return untilStateReads(host, (s) => times(s.template_slots), expected);
}

// Pixel x of a minute on the template's band, from the state's range.
async function bandX(page, s, minute) {
  const band = await page.locator('.timeline').first().boundingBox();
  const starts = s.template_slots.map((t) => t.start_min);
  const ends = s.template_slots.map((t) => t.end_min);
  const lo = Math.max(0, Math.min(...starts) - 30);
  const hi = Math.min(1439, Math.max(lo + 60, Math.max(...ends) + 30));
  return { x: band.x + ((minute - lo) / (hi - lo)) * band.width, y: band.y + 60, pxPerMin: band.width / (hi - lo) };
}

async function dragBy(page, from, dx, { shot } = {}) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  const steps = 6;
  for (let i = 1; i <= steps; i++) {
    await page.mouse.move(from.x + (dx * i) / steps, from.y);
    await settle(page);
  }
  if (shot) await screenshot(page, shot);
  await page.mouse.up();
}

// What keeps the timeline from showing the state `s` (a count or the first
// block out of place), or null when every class and break stands where the
// state puts it.
async function layoutMismatch(page, s) {
  const shown = await page.locator('.timeline .tl-block:not(.tl-ghost)').count();
  if (shown !== s.template_slots.length) return shown + ' bloques de ' + s.template_slots.length;
  for (const t of s.template_slots) {
    const centre = (await blockCentre(page, t.id)).x;
    const wanted = (await bandX(page, s, (t.start_min + t.end_min) / 2)).x;
    if (Math.abs(centre - wanted) > 4) return t.id + ' en x=' + centre.toFixed(1) + ', se espera x=' + wanted.toFixed(1);
  }
  return null;
}

// Waits until the timeline shows the state `s`. The page asks for its own
// copy of the state after each change; a drag measured on the layout before
// that copy arrives lands somewhere else.
async function untilPageShows(page, s) {
  let mismatch = null;
  const shown = await untilSome(async () => {
    await settle(page);
    mismatch = await layoutMismatch(page, s);
    return mismatch ? undefined : true;
  });
  if (!shown) assert.fail('la página no muestra el estado del servidor: ' + mismatch);
}

const blockCentre = async (page, id) => {
  const b = await page.locator('#slot-' + id.replace(/[:]/g, '\\:')).boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2, box: b };
};

test('real drags: the day moves on the snap, a resize pushes the neighbours, a break moves and merges, a cancel writes nothing', async () => {
  const { page, errors } = session;
  let s = await state();
  await untilPageShows(page, s);
  const first = [...s.template_slots].sort((a, b) => a.start_min - b.start_min)[0];
  // Day shift: 17 minutes' worth to the right lands the first class on 08:15.
  let g = await bandX(page, s, 0);
  await dragBy(page, await blockCentre(page, first.id), 17 * g.pxPerMin, { shot: 'setup-grid-mid-drag' });
  s = await untilTimes([
    ['slot', 495, 555],
    ['slot', 555, 615],
    ['break', 615, 645],
    ['slot', 645, 705],
    ['slot', 705, 765],
  ]);

  // Resize the first class from its right edge by 20 minutes: the rest moves on.
  await untilPageShows(page, s);
  g = await bandX(page, s, 0);
  const b1 = (await blockCentre(page, first.id)).box;
  await dragBy(page, { x: b1.x + b1.width - 3, y: b1.y + b1.height / 2 }, 20 * g.pxPerMin);
  s = await untilTimes([
    ['slot', 495, 575],
    ['slot', 575, 635],
    ['break', 635, 665],
    ['slot', 665, 725],
    ['slot', 725, 785],
  ]);

  // Move the break to between the 3rd and the 4th class.
  await untilPageShows(page, s);
  const brk = s.template_slots.find((t) => t.kind === 'break');
  const from = await blockCentre(page, brk.id);
  const to = await bandX(page, s, 725);
  await dragBy(page, from, to.x - from.x);
  s = await untilTimes([
    ['slot', 495, 575],
    ['slot', 575, 635],
    ['slot', 635, 695],
    ['break', 695, 725],
    ['slot', 725, 785],
  ]);

  // A second break between the 1st and the 2nd, then dropped onto the first one.
  await untilPageShows(page, s);
  await page.getByRole('button', { name: '＋ Descanso' }).click();
  let p = await bandX(page, s, 575);
  await page.mouse.move(p.x - 10, p.y);
  await page.mouse.move(p.x, p.y);
  await page.locator('.tl-ghost').waitFor({ state: 'visible' });
  await page.mouse.down();
  await page.mouse.up();
  // The placement writes every block it moves, one call each: the state is
  // taken once all of them are in, not as soon as the second break is.
  s = await untilTimes([
    ['slot', 495, 575],
    ['break', 575, 605],
    ['slot', 605, 665],
    ['slot', 665, 725],
    ['break', 725, 755],
    ['slot', 755, 815],
  ]);
  await untilPageShows(page, s);
  const second = s.template_slots.find((t) => t.kind === 'break' && t.id !== brk.id);
  const src = await blockCentre(page, second.id);
  // Without the dragged break the others close up: the first one lies at 695–725.
  p = await bandX(page, s, 710);
  await dragBy(page, src, p.x - src.x, { shot: 'setup-grid-merge-drag' });
  s = await untilTimes([
    ['slot', 495, 575],
    ['slot', 575, 635],
    ['slot', 635, 695],
    ['break', 695, 755],
    ['slot', 755, 815],
  ]);

  // A cancelled drag restores the blocks and writes nothing.
  await untilPageShows(page, s);
  const before = JSON.stringify(times(s.template_slots));
  const c = await blockCentre(page, first.id);
  await page.mouse.move(c.x, c.y);
  await page.mouse.down();
  for (let i = 1; i <= 4; i++) {
    await page.mouse.move(c.x + i * 15, c.y);
    await settle(page);
  }
  await page.evaluate(() => window.dispatchEvent(new PointerEvent('pointercancel')));
  await page.mouse.up();
  await settle(page);
  const after = await blockCentre(page, first.id);
  assert.ok(Math.abs(after.x - c.x) < 1, 'el bloque vuelve a su sitio');
  assert.equal(await page.locator('.tl-block[style*="translate"]').count(), 0);
  assert.equal(JSON.stringify(times((await state()).template_slots)), before);
  assert.equal(await page.locator('body.vestrano-dragging').count(), 0);
  assert.equal(await toasts(page).count(), 0);
  assert.deepEqual(errors, []);
});

test('a replacement that deletes a mark asks first: cancel keeps it, "Continuar" clears it', async () => {
  const { page, errors } = session;
  let s = await state();
  const monday = s.days.find((d) => d.code === 'MON');
  await host.invoke('upsert_teacher', { t: { id: 't_mark', name: 'Ana', color: null, department: null, max_hours: null } });
  await host.invoke('set_availability', {
    resource: 'teacher',
    id: 't_mark',
    hardSlots: [[monday.id, s.template_slots[0].id]],
    softSlots: [],
  });
  await loadAndSettle(page, host.url, 'reload');
  await page.locator('.nav-item', { hasText: 'Distribución' }).click();
  await page.getByRole('button', { name: 'Personalizado' }).click();
  const dialog = page.getByRole('dialog', { name: 'Reemplazar la distribución' });
  await dialog.waitFor();
  assert.equal(
    await dialog.locator('p').innerText(),
    'Se borrarán 1 marca(s) de disponibilidad y 0 bloqueo(s). No se puede deshacer.',
  );
  await dialog.getByRole('button', { name: 'Cancelar' }).click();
  await dialog.waitFor({ state: 'detached' });
  s = await state();
  assert.equal(s.project.grid_mode ?? 'uniform', 'uniform');
  assert.equal(s.unavailabilities.length, 1);

  await page.getByRole('button', { name: 'Personalizado' }).click();
  await dialog.getByRole('button', { name: 'Continuar' }).click();
  s = await until((x) => x.project.grid_mode === 'custom', 'modo personalizado');
  assert.equal(s.unavailabilities.length, 0);
  assert.equal(s.template_slots.length, 0);
  assert.equal(s.periods.length, 5 * 5);
  assert.ok(s.periods.every((p) => p.id === String(p.day_id.length) + ':' + p.day_id + p.id.slice(2 + p.day_id.length)));
  await page.locator('.day-row').nth(4).waitFor();
  await settle(page);
  await screenshot(page, 'setup-grid-custom');
  assert.equal(await toasts(page).count(), 0);
  assert.deepEqual(errors, []);
});
