import { afterEach, describe, expect, it, vi } from 'vitest';
import { estimateRunTime, loadQualityLevel, qualityLevelById, saveQualityLevel } from './quality';

describe('estimateRunTime', () => {
  it.each([
    [1, 'fast', '≈ 5 s'],
    [3, 'standard', '≈ 45 s'],
    [4, 'standard', '≈ 1 min'],
    [2, 'high', '≈ 1.5 min'],
    [3, 'high', '≈ 2.3 min'],
    [3, 'max', '≈ 9 min'],
    [20, 'high', '≈ 15 min'],
    [20, 'max', '≈ 60 min'],
    [0, 'standard', '≈ 15 s'],
    [1, 'nonsense', '≈ 15 s'],
    [13, 'high', '≈ 9.8 min'], // 585 s = 9.75 min, half up
    [14, 'high', '≈ 11 min'], // 630 s = 10.5 min, half up to a whole
  ])('%i timetable(s) at %s read %s', (count, level, text) => {
    expect(estimateRunTime(count, level)).toBe(text);
  });
});

describe('stored quality level', () => {
  afterEach(() => {
    vi.restoreAllMocks();
    window.localStorage.clear();
  });

  it.each([
    ['nothing stored', null, 'standard'],
    ['an empty entry', '', 'standard'],
    ['an unknown id', 'turbo', 'standard'],
    ['a known id', 'max', 'max'],
  ])('%s reads as %s', (_, stored, expected) => {
    if (stored !== null) window.localStorage.setItem('vestrano.generationQuality', stored);
    expect(loadQualityLevel()).toBe(expected);
    expect(qualityLevelById(stored).id).toBe(expected);
  });

  it('saving writes the id and then announces it; a refused write announces nothing', () => {
    const heard: string[] = [];
    const listener = () => heard.push(window.localStorage.getItem('vestrano.generationQuality') ?? '');
    window.addEventListener('vestrano:quality-changed', listener);
    saveQualityLevel('high');
    expect(heard).toEqual(['high']);
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    expect(() => saveQualityLevel('fast')).not.toThrow();
    expect(heard).toEqual(['high']);
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    expect(loadQualityLevel()).toBe('standard');
    window.removeEventListener('vestrano:quality-changed', listener);
  });
});
