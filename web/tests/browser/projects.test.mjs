// Project files through the page: a new project by a scripted save dialog,
// a refused create shown as its exact toast, and the automatic reopen of
// the newest recent project when a fresh host starts on the same port.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { launchBrowser, loadAndSettle, openPage, projectFolder, screenshot, startHost, toasts } from './harness.mjs';

let host, browser, files, session;
before(async () => {
  files = projectFolder();
  [host, browser] = await Promise.all([startHost(), launchBrowser()]);
  session = await openPage(browser, host);
});
after(async () => {
  await browser?.close();
  await host?.stop();
  files?.done();
});

test('a new project by the save dialog: title, path, recent entry, back-end state', async () => {
  const { page } = session;
  const path = files.path('Instituto Norte.vestrano');
  await host.scriptDialogs({ save: [path] });
  await page.getByRole('button', { name: /Nuevo proyecto/ }).click();
  await page.locator('.topbar h1', { hasText: 'Instituto Norte' }).waitFor();
  assert.equal(await page.locator('.topbar .path').textContent(), path);
  assert.deepEqual(await page.locator('.recent-name').allTextContents(), ['Instituto Norte']);
  assert.equal(await page.locator('.recent-item.current').getAttribute('title'), path);
  assert.equal(await page.locator('.sidebar-foot').innerText(), '0 sesiones definidas\n' + path);
  for (const nav of await page.locator('.nav-item').all()) assert.equal(await nav.isDisabled(), false);
  assert.equal((await host.invoke('get_state')).project.name, 'Instituto Norte');
  assert.equal(await host.invoke('project_path'), path);
  assert.ok(existsSync(path));
  assert.equal(await toasts(page).count(), 0);
  await screenshot(page, 'projects-new');
});

test('creating over an existing file is refused with its exact message', async () => {
  // The welcome card shows only without a project: a page on a second host.
  const path = files.path('Instituto Norte.vestrano');
  const other = await startHost();
  try {
    const { page: p2, context } = await openPage(browser, other);
    await other.scriptDialogs({ save: [path] });
    await p2.getByRole('button', { name: /Nuevo proyecto/ }).click();
    await toasts(p2).first().waitFor();
    assert.equal(await toasts(p2).count(), 1);
    assert.equal(
      await toasts(p2).first().locator('[data-title]').innerText(),
      'entrada inválida: el destino ya existe: ' + path,
    );
    assert.equal(await p2.locator('.topbar h1').textContent(), 'Vestrano');
    assert.equal(await p2.locator('.recent-empty').count(), 1);
    await screenshot(p2, 'projects-refused-create');
    await context.close();
  } finally {
    await other.stop();
  }
});

test('a fresh host on the same port: the newest recent project reopens once', async () => {
  const { page } = session;
  const port = host.port;
  await host.stop();
  host = await startHost({ port });
  const opened = [];
  page.on('request', (r) => {
    if (r.url().endsWith('/invoke/open_project')) opened.push(r.postDataJSON());
  });
  // Only the fragment differs from the page's URL: leave it first so that
  // the page really loads again.
  await page.goto('about:blank');
  await loadAndSettle(page, host.url);
  await page.locator('.topbar h1', { hasText: 'Instituto Norte' }).waitFor();
  assert.deepEqual(opened, [{ path: files.path('Instituto Norte.vestrano') }]);
  assert.equal(await host.invoke('project_path'), files.path('Instituto Norte.vestrano'));
  assert.equal(await toasts(page).count(), 0);
  await screenshot(page, 'projects-reopened');
});
