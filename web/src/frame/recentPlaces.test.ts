import { expect, it } from 'vitest';
import { recentPlaces } from './recentPlaces';

const e = (name: string, path: string) => ({ name, path });

it.each([
  ['names alone in the list get nothing', [e('A', '/x/a.vestrano'), e('B', '/x/b.vestrano')], [null, null]],
  [
    'one name in two folders: the folders, as short as tells them apart',
    [e('IES', '/home/ana/2023/ies.vestrano'), e('IES', '/home/ana/2024/ies.vestrano')],
    ['…/2023/', '…/2024/'],
  ],
  [
    'folders that end alike: a longer end',
    [e('IES', '/srv/a/copia/ies.vestrano'), e('IES', '/srv/b/copia/ies.vestrano')],
    ['…/a/copia/', '…/b/copia/'],
  ],
  ['one folder, two files: the file names', [e('IES', '/x/ies.vestrano'), e('IES', '/x/ies-2.vestrano')], ['ies.vestrano', 'ies-2.vestrano']],
  [
    'a folder inside the other: the whole shorter one',
    [e('IES', '/ies.vestrano'), e('IES', '/x/ies.vestrano')],
    ['/', '/x/'],
  ],
  [
    'three entries, two of them twins by file name',
    [e('IES', '/a/ies.vestrano'), e('IES', '/b/ies.vestrano'), e('IES', '/b/otro.vestrano'), e('Otro', '/c/o.vestrano')],
    ['/a/', '/b/', 'otro.vestrano', null],
  ],
])('%s', (_, entries, places) => {
  expect(recentPlaces(entries)).toEqual(places);
});

it('reads entries stored in another shape without failing', () => {
  expect(recentPlaces([{ name: 'A', path: 5 }, { name: 'A', path: null }])).toEqual([null, null]);
});
