// The options object sent with every generation, and the timetable count of
// the "Horarios" input kept in local storage between runs.
import type { SolveOptions } from '../client/records';
import { qualityLevelById } from './quality';

export const solveOptionsKey = 'vestrano.solveOptions';
export const minPortfolio = 1;
export const maxPortfolio = 20;
export const defaultPortfolio = 3;

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function loadPortfolioCount(store: Storage | null = storage()): number {
  try {
    const text = store?.getItem(solveOptionsKey);
    if (!text) return defaultPortfolio;
    const n = Number((JSON.parse(text) as { portfolio?: unknown } | null)?.portfolio);
    if (!Number.isFinite(n) || n < minPortfolio) return defaultPortfolio;
    return Math.min(maxPortfolio, Math.floor(n));
  } catch {
    return defaultPortfolio;
  }
}

export function savePortfolioCount(n: number, store: Storage | null = storage()): void {
  try {
    store?.setItem(solveOptionsKey, JSON.stringify({ portfolio: n }));
  } catch {
    // a refused write leaves the input working for this page
  }
}

// A count typed or stored: whole, where 0, empty or unreadable count as 1,
// then within 1..20.
export function clampPortfolio(value: unknown): number {
  const n = Math.floor(Number(value));
  const whole = !Number.isFinite(n) || n === 0 ? minPortfolio : n;
  return Math.min(maxPortfolio, Math.max(minPortfolio, whole));
}

export function randomSeed(): number {
  const word = new Uint32Array(1);
  crypto.getRandomValues(word);
  return word[0] & 0x7fffffff;
}

export function buildSolveOptions(count: number, levelId: string): SolveOptions {
  const level = qualityLevelById(levelId);
  return {
    time_limit_seconds: level.time_limit_seconds,
    relative_gap_limit: level.relative_gap_limit,
    seed: randomSeed(),
    workers: 0,
    portfolio: clampPortfolio(count),
  } as SolveOptions;
}
