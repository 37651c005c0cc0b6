// How a table of fixed-layout columns shares the width it is given. Each
// column has the width it wants and the least it can do with (its header and
// its control whole); the growing columns (the names) take what is left over.
// Short of room the other columns give way first, then the names down to
// their least; past that the table keeps every least width and scrolls
// sideways, and the page keeps the name columns in view.
export interface ColumnNeed {
  want: number;
  min: number;
  // Share of the spare width, for the name columns.
  grow?: number;
}

export interface TableLayout {
  widths: number[];
  tableWidth: number;
  scrolls: boolean;
}

// Takes `amount` off the columns at `idx`, each in proportion to its room
// above its least width (whole pixels; the last one takes the remainder).
function shrink(widths: number[], cols: readonly ColumnNeed[], idx: number[], amount: number) {
  const slack = idx.map((i) => widths[i] - cols[i].min);
  const total = slack.reduce((a, b) => a + b, 0);
  if (total <= 0 || amount <= 0) return;
  let left = Math.min(amount, total);
  idx.forEach((i, k) => {
    const cut = k === idx.length - 1 ? Math.min(left, slack[k]) : Math.min(slack[k], Math.floor((amount * slack[k]) / total));
    widths[i] -= cut;
    left -= cut;
  });
  // Rounding leftovers go to whichever column still has room.
  for (const i of idx) {
    if (left <= 0) break;
    const cut = Math.min(left, widths[i] - cols[i].min);
    widths[i] -= cut;
    left -= cut;
  }
}

export function fitColumns(cols: readonly ColumnNeed[], available: number): TableLayout {
  const room = Math.max(0, Math.floor(available));
  const widths = cols.map((c) => Math.max(c.want, c.min));
  const wanted = widths.reduce((a, b) => a + b, 0);
  const least = cols.reduce((a, c) => a + c.min, 0);
  const growers = cols.map((c, i) => ((c.grow ?? 0) > 0 ? i : -1)).filter((i) => i >= 0);
  if (room >= wanted) {
    const spare = room - wanted;
    const weight = growers.reduce((a, i) => a + (cols[i].grow ?? 0), 0);
    let given = 0;
    growers.forEach((i, k) => {
      const extra = k === growers.length - 1 ? spare - given : Math.floor((spare * (cols[i].grow ?? 0)) / weight);
      widths[i] += extra;
      given += extra;
    });
    // A table without growing columns leaves the spare width unused.
    return { widths, tableWidth: growers.length > 0 ? room : wanted, scrolls: false };
  }
  if (room >= least) {
    const others = cols.map((_, i) => i).filter((i) => !growers.includes(i));
    shrink(widths, cols, others, wanted - room);
    shrink(widths, cols, growers, widths.reduce((a, b) => a + b, 0) - room);
    return { widths, tableWidth: room, scrolls: false };
  }
  const mins = cols.map((c) => c.min);
  return { widths: mins, tableWidth: least, scrolls: true };
}
