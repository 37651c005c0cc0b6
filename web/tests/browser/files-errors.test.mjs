// A project file that cannot be opened, through "Abrir…", "Recientes" and the
// reopen at start-up: the toast says in Spanish which file and what is wrong,
// the database's words after; a recent that failed leaves the list and the
// toast says so; the open project stays. And a failed update check starts
// with a Spanish sentence.
import assert from 'node:assert/strict';
import { readFileSync, renameSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { launchBrowser, loadAndSettle, newProjectByPage, openPage, projectFolder, screenshot, startHost, toasts, untilSome } from './harness.mjs';

// An update server that refuses every connection.
const hostArgs = ['--update-endpoint', 'https://127.0.0.1:1/latest/latest.json'];

let host, browser, files, session;
before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost({ args: hostArgs }), launchBrowser()]);
  session = await openPage(browser, host);
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

// The one toast shown: its title and description; then it is closed.
async function takeToast(page) {
  const toast = toasts(page).first();
  await toast.waitFor();
  // Shown whole (for the pictures): its slide-in has ended.
  await page.locator('[data-sonner-toast][data-mounted="true"]').first().waitFor();
  await toast.evaluate((el) => Promise.all(el.getAnimations({ subtree: true }).map((a) => a.finished)));
  assert.equal(await toasts(page).count(), 1);
  const title = await toast.locator('[data-title]').innerText();
  const description = (await toast.locator('[data-description]').count()) ? await toast.locator('[data-description]').innerText() : null;
  return {
    title,
    description,
    close: async () => {
      await toast.locator('[data-close-button]').click();
      await toasts(page).first().waitFor({ state: 'detached' });
    },
  };
}

async function menu(page, menuName, entry) {
  await page.locator('.menu-trigger', { hasText: menuName }).click();
  await page.getByRole('menuitem', { name: entry, exact: true }).click();
}

async function openProjectIs(page, name, path) {
  assert.equal(await page.locator('.topbar h1').textContent(), name);
  assert.equal(await host.invoke('project_path'), path);
  assert.equal((await host.invoke('get_state')).project.name, name);
}

// A new project by "Archivo" → "Nuevo…" (the welcome card shows only
// without a project), the save dialog answering `path`.
async function newProjectByMenu(page, path) {
  await host.scriptDialogs({ save: [path] });
  await menu(page, 'Archivo', 'Nuevo…');
  await page.locator('.topbar h1', { hasText: path.split('/').pop().replace(/\.vestrano$/, '') }).waitFor();
}

const recentNames = (page) => page.locator('.recent-name').allTextContents();
const damaged = (file) => '«' + file + '» no es un proyecto de Vestrano o está dañado.';
// What the toast says of a file that is not in the project folder, the database's words after.
const missing = (file) => 'No se encuentra «' + file + '» en ' + files.dir + '. Detalle: error de base de datos: unable to open database file';
// What the toast adds when the file was a recent project.
const offRecents = 'Se ha quitado de «Recientes».';

test('"Abrir…" on a damaged, an empty and a missing file: the toast names it in Spanish, nothing changes', async () => {
  const { page } = session;
  const school = files.path('Instituto.vestrano');
  await newProjectByPage(page, host, school);
  writeFileSync(files.path('notas.vestrano'), 'Esto es un texto, no un proyecto.\n');
  writeFileSync(files.path('vacio.vestrano'), '');
  const cases = [
    ['notas.vestrano', damaged('notas.vestrano') + ' Detalle: error de base de datos: file is not a database'],
    [
      'vacio.vestrano',
      '«vacio.vestrano» no es un proyecto de Vestrano o está dañado: el archivo está vacío. ' +
        'Detalle: error de base de datos: no such table: schema_version',
    ],
    ['movido.vestrano', missing('movido.vestrano')],
  ];
  for (const [file, message] of cases) {
    const path = files.path(file);
    const before = file === 'movido.vestrano' ? null : readFileSync(path);
    await host.scriptDialogs({ open: [path] });
    await menu(page, 'Archivo', 'Abrir…');
    const toast = await takeToast(page);
    if (file === 'vacio.vestrano') await screenshot(page, 'files-errors-open-empty');
    assert.deepEqual([toast.title, toast.description], [message, null], file);
    await toast.close();
    await openProjectIs(page, 'Instituto', school);
    assert.deepEqual(await recentNames(page), ['Instituto']);
    if (before) assert.deepEqual(readFileSync(path), before, file + ' was changed');
  }
  assert.equal(statSync(files.path('vacio.vestrano')).size, 0);
});

test('a recent project moved away or damaged: named, taken off the list, and the toast says so', async () => {
  const { page } = session;
  const school = files.path('Instituto.vestrano');
  await newProjectByMenu(page, files.path('Movido.vestrano'));
  await newProjectByMenu(page, files.path('Roto.vestrano'));
  await host.scriptDialogs({ open: [school] });
  await menu(page, 'Archivo', 'Abrir…');
  await page.locator('.topbar h1', { hasText: 'Instituto' }).waitFor();
  assert.deepEqual(await recentNames(page), ['Instituto', 'Roto', 'Movido']);
  renameSync(files.path('Movido.vestrano'), files.path('en-otro-sitio.vestrano'));
  writeFileSync(files.path('Roto.vestrano'), 'ya no es un proyecto');

  await page.locator('.recent-item', { hasText: 'Movido' }).click();
  let toast = await takeToast(page);
  await screenshot(page, 'files-errors-recent-missing');
  assert.deepEqual([toast.title, toast.description], [missing('Movido.vestrano'), offRecents]);
  await toast.close();
  assert.deepEqual(await recentNames(page), ['Instituto', 'Roto']);
  await openProjectIs(page, 'Instituto', school);

  await page.locator('.recent-item', { hasText: 'Roto' }).click();
  toast = await takeToast(page);
  assert.deepEqual(
    [toast.title, toast.description],
    [damaged('Roto.vestrano') + ' Detalle: error de base de datos: file is not a database', offRecents],
  );
  await toast.close();
  assert.deepEqual(await recentNames(page), ['Instituto']);
  await openProjectIs(page, 'Instituto', school);
});

test('a failed update check says first, in Spanish, that the server could not be reached', async () => {
  const { page } = session;
  // The start-up check runs first; until it has ended a check is busy.
  const ended = await untilSome(async () => {
    const answer = await host.invoke('check_for_updates').catch((e) => e.value);
    return answer?.status !== 'busy' ? true : undefined;
  });
  assert.ok(ended, 'the start-up check never ended');
  await menu(page, 'Ayuda', 'Buscar actualizaciones…');
  const toast = await takeToast(page);
  await screenshot(page, 'files-errors-update-check');
  assert.equal(toast.title, 'No se pudieron buscar actualizaciones');
  const sentence = 'No se pudo conectar con el servidor de actualizaciones. Detalle: ';
  assert.ok(toast.description.startsWith(sentence), toast.description);
  assert.ok(toast.description.length > sentence.length, toast.description);
  await toast.close();
});

test('at start-up a last project that is gone is named, taken off the list, and nothing is open', async () => {
  const { page } = session;
  const last = files.path('Ultimo.vestrano');
  await newProjectByMenu(page, last);
  const port = host.port;
  await host.stop();
  rmSync(last);
  host = await startHost({ port, args: hostArgs });
  await page.goto('about:blank');
  await loadAndSettle(page, host.url);
  const toast = await takeToast(page);
  await screenshot(page, 'files-errors-startup-missing');
  assert.deepEqual([toast.title, toast.description], [missing('Ultimo.vestrano'), offRecents]);
  assert.deepEqual(await recentNames(page), ['Instituto']);
  assert.equal(await page.locator('.topbar h1').textContent(), 'Vestrano');
  assert.equal(await host.invoke('project_path'), null);
});
