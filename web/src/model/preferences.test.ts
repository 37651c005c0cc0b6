import { describe, expect, it } from 'vitest';
import { softCellWeightLevels, toggleScope, weeklyMaxFromInput, weightLevelIndex, weightLevels } from './preferences';

describe('scope boxes', () => {
  it.each([
    [['teacher'], 'teacher', ['group']],
    [['group'], 'group', ['group']],
    [['teacher'], 'group', ['teacher', 'group']],
    [['group', 'teacher'], 'group', ['teacher']],
  ] as const)('%j clicking %s gives %j', (scope, value, out) => expect(toggleScope(scope, value)).toEqual(out));
});

describe('slider position', () => {
  it.each([
    [0, weightLevels, 0],
    [6, weightLevels, 3],
    [-1, weightLevels, 4],
    [3, weightLevels, 1],
    [-1, softCellWeightLevels, 1],
  ])('weight %i sits at %#', (weight, levels, index) => expect(weightLevelIndex(weight, levels)).toBe(index));
});

it.each([
  ['-3', 0],
  ['12.7', 12],
  ['', null],
  ['40', 40],
  ['41', 40],
  ['99999999999999999999', 40],
  ['1e400', null],
])('weekly maximum %j, the week holding 40, is %j', (text, value) => expect(weeklyMaxFromInput(text, 40)).toBe(value));
