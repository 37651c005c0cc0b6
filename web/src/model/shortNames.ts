// The shorter form of a person's name for narrow cells (the comparison
// panes): a name of three words or more drops its last one, usually the
// second surname ("Julia Domènech Navarro" → "Julia Domènech"). The whole
// name stays in the cell's tooltip.
export function shortPersonName(name: string): string {
  const words = name.trim().split(/\s+/);
  return words.length >= 3 ? words.slice(0, -1).join(' ') : name.trim();
}
