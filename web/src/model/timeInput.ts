// Reading a typed time of day: digits only, the last two being the minutes
// when there are three or more.
export function parseTimeInput(text: string): number | null {
  const digits = text.replace(/[^0-9]/g, '');
  if (digits.length === 0) return null;
  if (digits.length <= 2) {
    const hours = Number(digits);
    return hours > 23 ? null : hours * 60;
  }
  const hours = Number(digits.slice(0, -2));
  const minutes = Number(digits.slice(-2));
  if (hours > 23 || minutes > 59) return null;
  return hours * 60 + minutes;
}

// Rounded to the nearest multiple of the step (halves up), then clamped.
export function roundAndClamp(minutes: number, step: number, min: number, max: number): number {
  const rounded = step > 0 ? Math.floor(minutes / step + 0.5) * step : minutes;
  return Math.min(max, Math.max(min, rounded));
}
