// What the browser tests of the distribution page share: times in minutes and
// as the page writes them, a working week and its rows, storing a grid in the
// back end and showing it afresh, and the day toggles as they read.
import { loadAndSettle, settle } from './harness.mjs';

export const hm = (h, m = 0) => h * 60 + m;
export const clock = (m) => String(Math.floor(m / 60)).padStart(2, '0') + ':' + String(m % 60).padStart(2, '0');
export const week = ['MON', 'TUE', 'WED', 'THU', 'FRI'];
export const weekLabels = ['Lunes', 'Martes', 'Miércoles', 'Jueves', 'Viernes'];
export const days = week.map((id, position) => ({ id, code: id, label: weekLabels[position], position, enabled: true }));
export const row = (id, start, end, kind = 'slot', label = '') => ({ id, label, position: 0, start_min: start, end_min: end, kind });

// Stores a grid of the working week as the project's, with no block length:
// uniform, `slots` as the template; custom, `slots` on each of `onDays`, ids
// prefixed by the day.
export async function storeGrid(host, mode, slots, onDays = days) {
  const periods = mode === 'custom' ? onDays.flatMap((d) => slots.map((s) => ({ ...s, id: d.id + '_' + s.id, day_id: d.id }))) : [];
  await host.invoke('replace_grid', { mode, days, templateSlots: mode === 'custom' ? [] : slots, periods });
  await host.invoke('set_block_minutes', { blockMinutes: null });
}

// Loads the page again (it reads the back end's state afresh) and opens
// "Distribución" once the block of id `blockId` is shown.
export async function showDistribution(page, host, blockId) {
  await loadAndSettle(page, host.url, 'reload');
  await page.locator('.nav-item', { hasText: 'Distribución' }).click();
  await page.getByRole('heading', { name: 'Distribución horaria' }).waitFor();
  await page.locator('#slot-' + blockId).waitFor();
  await settle(page);
}

// The day toggles as "Lun:on", "Sáb:off", …
export const dayCells = (page) =>
  page.locator('.day-cell').evaluateAll((cells) =>
    cells.map((c) => c.querySelector('.day-cell-name').textContent + ':' + (c.classList.contains('on') ? 'on' : 'off')),
  );
