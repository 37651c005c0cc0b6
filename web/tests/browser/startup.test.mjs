// Start-up of the page against a fresh test host: the welcome screen, a
// reload with a project open, and a recent entry whose file is gone.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { launchBrowser, loadAndSettle, openPage, projectFolder, screenshot, startHost, toasts } from './harness.mjs';

let host, browser, files;
before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

test('first start: the welcome screen, no toast, no dialog', async () => {
  const { page, context, errors } = await openPage(browser, host);
  await page.getByRole('heading', { name: 'Sin proyecto abierto' }).waitFor();
  assert.equal(await page.title(), 'Vestrano — Generador de horarios');
  assert.equal(await page.locator('.topbar h1').textContent(), 'Vestrano');
  assert.equal(await page.locator('.recent-empty').textContent(), 'Aún no hay proyectos guardados.');
  assert.equal(await page.locator('.sidebar-foot').innerText(), 'sin proyecto\nno guardado');
  assert.equal(await toasts(page).count(), 0);
  for (const nav of await page.locator('.nav-item').all()) assert.equal(await nav.isDisabled(), true);
  assert.deepEqual(errors, []);
  await screenshot(page, 'startup-welcome');
  await context.close();
});

test('a recent entry whose file is gone: one toast, the entry goes, the next is not tried', async () => {
  // Another host makes the file that stays; the page's host has no project.
  const kept = files.path('kept.vestrano');
  const maker = await startHost();
  await maker.invoke('create_project', { path: kept });
  await maker.stop();
  {
    const { page, context } = await openPage(browser, host);
    const gone = files.path('gone.vestrano');
    await page.evaluate(
      (list) => localStorage.setItem('vestrano.recentProjects', JSON.stringify(list)),
      [
        { path: gone, name: 'gone', savedAt: 2 },
        { path: kept, name: 'kept', savedAt: 1 },
      ],
    );
    const openAnswer = page.waitForResponse((r) => r.url().endsWith('/invoke/open_project'));
    await loadAndSettle(page, null, 'reload');
    await openAnswer;
    await toasts(page).first().waitFor();
    assert.equal(await toasts(page).count(), 1);
    // Which file and what is wrong with it, in Spanish, the database's words
    // after; and that the entry left the list.
    assert.equal(
      await toasts(page).first().locator('[data-title]').innerText(),
      'No se encuentra «gone.vestrano» en ' + files.dir + '. Detalle: error de base de datos: unable to open database file',
    );
    assert.equal(await toasts(page).first().locator('[data-description]').innerText(), 'Se ha quitado de «Recientes».');
    await page.locator('.recent-item').first().waitFor();
    assert.deepEqual(await page.locator('.recent-name').allTextContents(), ['kept']);
    assert.equal(await page.locator('.topbar h1').textContent(), 'Vestrano');
    assert.equal(await host.invoke('project_path'), null);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('vestrano.recentProjects')));
    assert.deepEqual(stored.map((e) => e.path), [kept]);
    await screenshot(page, 'startup-missing-recent');
    await context.close();
  }
});

test('reloading while a project is open shows it without reopening anything', async () => {
  await host.invoke('open_project', { path: files.path('kept.vestrano') });
  const { page, context } = await openPage(browser, host);
  await page.locator('.topbar h1', { hasText: 'kept' }).waitFor();
  let opened = false;
  page.on('request', (r) => {
    if (r.url().endsWith('/invoke/open_project')) opened = true;
  });
  await loadAndSettle(page, null, 'reload');
  await page.locator('.topbar h1', { hasText: 'kept' }).waitFor();
  assert.equal(opened, false);
  assert.equal(await toasts(page).count(), 0);
  await context.close();
});
