// A day with a hole beside its break (as imported schools often have), edited
// on "Distribución" with the keyboard and the pointer, read back row by row
// from the back end: the hole takes the change first, the classes the edit
// did not touch keep their times, and the break is stored as long as the user
// made it, never over the hole.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, newProjectByPage, openPage, projectFolder, screenshot, settle, startHost, untilStateReads } from './harness.mjs';
import { clock, days, hm, row, showDistribution, storeGrid } from './distribution-grid.mjs';

let host, browser, files, session;
before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
  await newProjectByPage(session.page, host, files.path('Huecos.vestrano'));
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

// 1ª 09:00–10:00, "Recreo" 10:00–10:30, a hole, 2ª 11:00–12:00, 3ª 12:00–13:00.
const recessHole = [
  row('c1', hm(9), hm(10)),
  row('rec', hm(10), hm(10, 30), 'break', 'Recreo'),
  row('c2', hm(11), hm(12)),
  row('c3', hm(12), hm(13)),
];
// 1ª 09:00–10:00, a hole, "Recreo" 10:10–10:30, 2ª 10:30–11:30, 3ª 11:30–12:30.
const holeRecess = [
  row('c1', hm(9), hm(10)),
  row('rec', hm(10, 10), hm(10, 30), 'break', 'Recreo'),
  row('c2', hm(10, 30), hm(11, 30)),
  row('c3', hm(11, 30), hm(12, 30)),
];

const prefix = (mode) => (mode === 'custom' ? 'MON_' : '');
const block = (page, mode, id) => page.locator('#slot-' + prefix(mode) + id);

// Stores the grid (uniform: the template; custom: Monday) and shows it afresh.
async function showGrid(page, mode, slots) {
  await storeGrid(host, mode, slots, days.slice(0, 1));
  await showDistribution(page, host, prefix(mode) + slots[0].id);
}

// The stored rows by start: [id, name of a break, start, end].
function storedRows(s, mode) {
  const rows = mode === 'custom' ? s.periods.filter((p) => p.day_id === 'MON') : s.template_slots;
  return [...rows]
    .sort((a, b) => a.start_min - b.start_min)
    .map((r) => [r.id.replace(/^MON_/, ''), r.kind === 'break' ? r.label : '', clock(r.start_min), clock(r.end_min)]);
}
const untilRows = (mode, expected) => untilStateReads(host, (s) => storedRows(s, mode), expected);

// Opens the slot editor of a block, types a time into one of its fields and
// leaves the field with Enter, as a user would.
async function typeTime(page, mode, id, field, text) {
  await block(page, mode, id).locator('.tl-block-body').click();
  const editor = page.getByRole('dialog', { name: 'Editar hueco' });
  await editor.waitFor();
  const input = editor.getByLabel(field);
  await input.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
  return editor;
}

// Presses a block's body and moves the pointer sideways by some minutes of
// the band in small steps, then releases.
async function dragBy(page, el, toX) {
  const box = await el.locator('.tl-block-body').boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  await page.mouse.move(x, y);
  await page.mouse.down();
  for (let i = 1; i <= 10; i++) await page.mouse.move(x + ((toX - x) * i) / 10, y);
  await settle(page);
  await page.mouse.up();
}

// Pixels of one minute on the band, read from a block of known length.
async function pxPerMinute(page, mode, id, minutes) {
  const box = await block(page, mode, id).boundingBox();
  return box.width / minutes;
}

for (const mode of ['uniform', 'custom']) {
  test(mode + ': "Recreo" typed to end 10:40 eats into the hole after it; the 2ª keeps 11:00', async () => {
    const { page, errors } = session;
    await showGrid(page, mode, recessHole);
    const editor = await typeTime(page, mode, 'rec', 'Hora de fin', '10:40');
    await untilRows(mode, [
      ['c1', '', '09:00', '10:00'],
      ['rec', 'Recreo', '10:00', '10:40'],
      ['c2', '', '11:00', '12:00'],
      ['c3', '', '12:00', '13:00'],
    ]);
    assert.equal(await block(page, mode, 'c2').locator('.tl-time-top').textContent(), '11:00');
    if (mode === 'uniform') await screenshot(page, 'setup-grid-holes-recess-end');
    // Closing the editor (a click outside it, low in the window) writes the
    // draft as it stands: nothing changes.
    const overlay = page.locator('.tl-popover-overlay');
    const room = await overlay.boundingBox();
    await overlay.click({ position: { x: room.width - 8, y: room.height - 8 } });
    await editor.waitFor({ state: 'detached' });
    await untilRows(mode, [
      ['c1', '', '09:00', '10:00'],
      ['rec', 'Recreo', '10:00', '10:40'],
      ['c2', '', '11:00', '12:00'],
      ['c3', '', '12:00', '13:00'],
    ]);
    assert.deepEqual(errors, []);
  });

  test(mode + ': "Recreo" typed to start 10:05 eats into the hole before it; the 1ª keeps 09:00–10:00', async () => {
    const { page, errors } = session;
    await showGrid(page, mode, holeRecess);
    const editor = await typeTime(page, mode, 'rec', 'Hora de inicio', '10:05');
    await untilRows(mode, [
      ['c1', '', '09:00', '10:00'],
      ['rec', 'Recreo', '10:05', '10:30'],
      ['c2', '', '10:30', '11:30'],
      ['c3', '', '11:30', '12:30'],
    ]);
    assert.equal(await editor.getByLabel('Hora de inicio').inputValue(), '10:05');
    assert.equal(await block(page, mode, 'c1').locator('.tl-time-top').textContent(), '09:00');
    assert.deepEqual(errors, []);
  });
}

test('uniform: "Recreo" before a hole deleted with its trash button: the hole takes its time, the 2ª and 3ª stay', async () => {
  const { page, errors } = session;
  await showGrid(page, 'uniform', recessHole);
  await block(page, 'uniform', 'rec').locator('.tl-x').click();
  await untilRows('uniform', [
    ['c1', '', '09:00', '10:00'],
    ['c2', '', '11:00', '12:00'],
    ['c3', '', '12:00', '13:00'],
  ]);
  assert.deepEqual(errors, []);
});

test('uniform: the whole day dragged 5 minutes later keeps "Recreo" at 30 minutes and the hole a hole', async () => {
  const { page, errors } = session;
  await showGrid(page, 'uniform', recessHole);
  const c1 = block(page, 'uniform', 'c1');
  const box = await c1.locator('.tl-block-body').boundingBox();
  await dragBy(page, c1, box.x + box.width / 2 + 5 * (await pxPerMinute(page, 'uniform', 'c1', 60)));
  await untilRows('uniform', [
    ['c1', '', '09:05', '10:05'],
    ['rec', 'Recreo', '10:05', '10:35'],
    ['c2', '', '11:05', '12:05'],
    ['c3', '', '12:05', '13:05'],
  ]);
  assert.deepEqual(errors, []);
});

test('uniform: "Recreo" dragged between the 2ª and the 3ª is stored 30 minutes long; the 2ª keeps 11:00', async () => {
  const { page, errors } = session;
  await showGrid(page, 'uniform', recessHole);
  const c3 = await block(page, 'uniform', 'c3').boundingBox();
  await dragBy(page, block(page, 'uniform', 'rec'), c3.x + 2);
  await untilRows('uniform', [
    ['c1', '', '09:00', '10:00'],
    ['c2', '', '11:00', '12:00'],
    ['rec', 'Recreo', '12:00', '12:30'],
    ['c3', '', '12:30', '13:30'],
  ]);
  assert.deepEqual(errors, []);
});
