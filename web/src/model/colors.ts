// Entity colours: the palette with its golden-angle continuation, the next
// free colour, the readable text colour on a coloured background, and the
// one check every colour passes before it reaches a style.
export const entityPalette = [
  '#e53935',
  '#1e88e5',
  '#43a047',
  '#fb8c00',
  '#8e24aa',
  '#00acc1',
  '#fdd835',
  '#d81b60',
  '#6d4c41',
  '#3949ab',
  '#00897b',
  '#7cb342',
] as const;

// Colours come from project files: only "#rrggbb" may reach a style.
export function safeColor(color: string | null | undefined): string | null {
  return typeof color === 'string' && /^#[0-9a-fA-F]{6}$/.test(color) ? color : null;
}

export function contrastTextColor(color: string): string {
  const rest = String(color).replace('#', '');
  if ([...rest].length !== 6) return '#fff';
  const channel = (i: number) => (/^[0-9a-fA-F]{2}$/.test(rest.slice(i, i + 2)) ? parseInt(rest.slice(i, i + 2), 16) : NaN);
  const luma = (0.299 * channel(0) + 0.587 * channel(2) + 0.114 * channel(4)) / 255;
  return luma > 0.62 ? '#1a1d23' : '#fff';
}

export function hslToHex(hue: number, saturation: number, lightness: number): string {
  const h = ((hue % 360) + 360) % 360;
  const s = Math.min(100, Math.max(0, saturation)) / 100;
  const l = Math.min(100, Math.max(0, lightness)) / 100;
  const c = (1 - Math.abs(2 * l - 1)) * s;
  const x = c * (1 - Math.abs(((h / 60) % 2) - 1));
  const m = l - c / 2;
  const [r, g, b] =
    h < 60 ? [c, x, 0] : h < 120 ? [x, c, 0] : h < 180 ? [0, c, x] : h < 240 ? [0, x, c] : h < 300 ? [x, 0, c] : [c, 0, x];
  const hex = (v: number) => Math.floor((v + m) * 255 + 0.5).toString(16).padStart(2, '0');
  return '#' + hex(r) + hex(g) + hex(b);
}

export function paletteColor(n: number): string {
  const k = Math.max(0, Math.floor(n));
  if (k < entityPalette.length) return entityPalette[k];
  const j = k - entityPalette.length;
  return hslToHex((j * 137.508) % 360, 62, 42 + (j % 3) * 11);
}

export function nextFreeColor(colors: readonly (string | null | undefined)[]): string {
  const used = new Set(colors.filter((c): c is string => typeof c === 'string').map((c) => c.toLowerCase()));
  for (let n = 0; ; n++) {
    const candidate = paletteColor(n);
    if (!used.has(candidate.toLowerCase())) return candidate;
  }
}
