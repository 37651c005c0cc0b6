// How the distribution page's timeline reads at the window sizes the page
// is made for: the break-placing hint clear of the hour ticks, a 30-minute
// "Descanso" whole under its trash button in the per-day list, the slot
// editor's kind list whole.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, loadAndSettle, openPage, projectFolder, screenshot, settle, startHost, newProjectByPage } from './harness.mjs';

let host, browser, files, session;
before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
  await newProjectByPage(session.page, host, files.path('Aspecto.vestrano'));
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

const hm = (h, m = 0) => h * 60 + m;
const week = ['MON', 'TUE', 'WED', 'THU', 'FRI'];
const weekLabels = ['Lunes', 'Martes', 'Miércoles', 'Jueves', 'Viernes'];
const days = week.map((id, position) => ({ id, code: id, label: weekLabels[position], position, enabled: true }));
const row = (id, start, end, kind = 'slot', label = '') => ({ id, label, position: 0, start_min: start, end_min: end, kind });
// The secondary school's week: six classes of 55 and a 30-minute break
// without a name, shown as "Descanso".
const eso = [
  row('c1', hm(8, 15), hm(9, 10)),
  row('c2', hm(9, 10), hm(10, 5)),
  row('c3', hm(10, 5), hm(11)),
  row('brk', hm(11), hm(11, 30), 'break'),
  row('c4', hm(11, 30), hm(12, 25)),
  row('c5', hm(12, 25), hm(13, 20)),
  row('c6', hm(13, 20), hm(14, 15)),
];

async function showGrid(page, mode) {
  const periods = mode === 'custom' ? days.flatMap((d) => eso.map((s) => ({ ...s, id: d.id + '_' + s.id, day_id: d.id }))) : [];
  await host.invoke('replace_grid', { mode, days, templateSlots: mode === 'custom' ? [] : eso, periods });
  await loadAndSettle(page, host.url, 'reload');
  await page.locator('.nav-item', { hasText: 'Distribución' }).click();
  await page.locator('.timeline .tl-block').first().waitFor();
  await settle(page);
}

const overlaps = (a, b) => !(a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y);
// Whether a label's text shows whole: nothing clipped sideways or below.
const fits = async (loc) => {
  const m = await loc.evaluate((el) => [el.scrollWidth, el.clientWidth, el.scrollHeight, el.clientHeight]);
  return m[0] <= m[1] && m[2] <= m[3] ? true : m.join(' ');
};
// Whether a select's chosen text fits in its box, measured with the select's own font.
const selectFits = (loc) =>
  loc.evaluate((el) => {
    const style = getComputedStyle(el);
    const ctx = document.createElement('canvas').getContext('2d');
    ctx.font = style.fontWeight + ' ' + style.fontSize + ' ' + style.fontFamily;
    const text = el.options[el.selectedIndex].text;
    const room = el.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    return { text, width: Math.ceil(ctx.measureText(text).width), room };
  });

for (const [width, height] of [
  [960, 600],
  [1024, 700],
  [1320, 840],
  [1366, 768],
]) {
  test(width + 'x' + height + ': the placing hint, a short break and the kind list read whole', async () => {
    const { page, errors } = session;
    await page.setViewportSize({ width, height });
    for (const mode of ['uniform', 'custom']) {
      await showGrid(page, mode);
      const scope = mode === 'custom' ? page.locator('.day-row').first() : page.locator('.tpl-block');
      const brk = page.locator('#slot-' + (mode === 'custom' ? 'MON_' : '') + 'brk');
      const label = brk.locator('.tl-label');
      await screenshot(page, 'setup-grid-look-' + mode + '-' + width);
      assert.equal(await label.textContent(), 'Descanso');
      assert.equal(await fits(label), true, mode + ': "Descanso" cabe');
      assert.ok(!overlaps(await label.boundingBox(), await brk.locator('.tl-x').boundingBox()), mode + ': la papelera no tapa "Descanso"');

      await scope.getByRole('button', { name: '＋ Descanso' }).click();
      const hint = scope.locator('.tl-place-hint');
      await hint.waitFor();
      const box = await page.locator('.timeline').first().boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await settle(page);
      await screenshot(page, 'setup-grid-look-placing-' + mode + '-' + width);
      const hintBox = await hint.boundingBox();
      for (const tick of await scope.locator('.tl-tick-label').all()) {
        if (!(await tick.isVisible())) continue;
        assert.ok(!overlaps(hintBox, await tick.boundingBox()), mode + ': la pista no tapa ' + (await tick.textContent()));
      }
      await page.keyboard.press('Escape');
      await hint.waitFor({ state: 'detached' });

      await brk.locator('.tl-block-body').click();
      const editor = page.getByRole('dialog', { name: 'Editar hueco' });
      await editor.waitFor();
      await settle(page);
      await screenshot(page, 'setup-grid-look-editor-' + mode + '-' + width);
      const kind = await selectFits(editor.locator('.tl-edit-kind'));
      assert.equal(kind.text, 'Descanso (no computa)');
      assert.ok(kind.width <= kind.room, mode + ': la lista de tipo se lee entera (' + kind.width + ' > ' + kind.room + ')');
      const del = editor.getByRole('button', { name: 'Eliminar' });
      const [e, d] = [await editor.boundingBox(), await del.boundingBox()];
      assert.ok(d.x >= e.x && d.x + d.width <= e.x + e.width, 'Eliminar dentro del editor');
      assert.ok(e.x + e.width <= width && e.y + e.height <= height, 'el editor dentro de la ventana');
      await page.locator('.tl-popover-overlay').click();
      await editor.waitFor({ state: 'detached' });
    }
    assert.deepEqual(errors, []);
  });
}
