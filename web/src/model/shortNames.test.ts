import { expect, it } from 'vitest';
import { shortPersonName } from './shortNames';

it.each([
  ['Julia Domènech Navarro', 'Julia Domènech'],
  ['María José García López', 'María José García'],
  ['Marta García', 'Marta García'],
  ['Ana', 'Ana'],
  ['  Jorge  Navarro   Jiménez ', 'Jorge Navarro'],
  ['', ''],
])('%j is shortened to %j', (name, short) => {
  expect(shortPersonName(name)).toBe(short);
});
