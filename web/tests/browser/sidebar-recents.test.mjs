// The sidebar's recent projects in the smallest window (960 × 600): every
// entry can be scrolled to and opened; two entries of the same project name
// show the folders that tell them apart.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { launchBrowser, loadAndSettle, projectFolder, screenshot, settle, startHost } from './harness.mjs';

const smallest = { width: 960, height: 600 };

let host, browser, files, paths;
before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  mkdirSync(files.path('2023'));
  mkdirSync(files.path('2024'));
  paths = {
    norte: files.path('Norte.vestrano'),
    old: files.path('2023/Instituto.vestrano'),
    now: files.path('2024/Instituto.vestrano'),
  };
  // Another host makes the files; the page's host starts with none open.
  const maker = await startHost();
  for (const path of Object.values(paths)) await maker.invoke('create_project', { path });
  await maker.stop();
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

// The element at the middle of a box, as a pointer there would meet it.
const hitAt = (page, box) => page.evaluate(([x, y]) => {
  const el = document.elementFromPoint(x, y);
  return el?.closest('.recent-item')?.getAttribute('title') ?? el?.className ?? null;
}, [box.x + box.width / 2, box.y + box.height / 2]);

test('at 960 × 600 all three recent projects can be reached and opened; same names show their folders', async () => {
  const context = await browser.newContext({ viewport: smallest });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  await page.goto(host.url);
  await page.evaluate(
    (list) => localStorage.setItem('vestrano.recentProjects', JSON.stringify(list)),
    [
      { path: paths.now, name: 'Instituto', savedAt: 3 },
      { path: paths.norte, name: 'Norte', savedAt: 2 },
      { path: paths.old, name: 'Instituto', savedAt: 1 },
    ],
  );
  // The reload reopens the newest entry.
  await loadAndSettle(page, null, 'reload');
  await page.locator('.topbar h1', { hasText: 'Instituto' }).waitFor();

  const sidebar = page.locator('.sidebar');
  const side = await sidebar.boundingBox();
  // The list keeps its rows: it is not squeezed to nothing.
  const list = await page.locator('.recent-list').boundingBox();
  assert.ok(list.height >= 3 * 30, 'la lista mide ' + list.height + ' px');
  assert.deepEqual(await page.locator('.recent-name').allTextContents(), ['Instituto', 'Norte', 'Instituto']);
  assert.deepEqual(await page.locator('.recent-item').evaluateAll((rows) => rows.map((r) => r.querySelector('.recent-where')?.textContent ?? null)), [
    '…/2024/',
    null,
    '…/2023/',
  ]);

  // The wheel over the sidebar brings every entry into sight, where a click
  // reaches it.
  await page.mouse.move(side.x + side.width / 2, side.y + side.height / 2);
  await page.mouse.wheel(0, 2000);
  await settle(page);
  await screenshot(page, 'sidebar-recents-960x600');
  const want = [paths.now, paths.norte, paths.old];
  for (const [i, path] of want.entries()) {
    const box = await page.locator('.recent-item').nth(i).boundingBox();
    assert.ok(box.y >= side.y && box.y + box.height <= side.y + side.height, 'fila ' + i + ' fuera de la vista');
    assert.equal(await hitAt(page, box), path, 'fila ' + i);
  }
  const last = await page.locator('.recent-item').nth(2).boundingBox();
  await page.mouse.click(last.x + 20, last.y + last.height / 2);
  await page.locator('.recent-item.current[title="' + paths.old + '"]').waitFor();
  assert.equal(await host.invoke('project_path'), paths.old);
  assert.deepEqual(errors, []);
  await context.close();
});
