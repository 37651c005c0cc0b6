// Which stored day each weekday toggle last switched off, so that switching
// the weekday on again finds that day among its twins. It belongs to the
// open project: kept under the store's project number, and forgotten as soon
// as another project is opened, made or imported over.
let epoch = -1;
const switchedOff = new Map<number, string>();

function forOpenProject(projectEpoch: number): Map<number, string> {
  if (projectEpoch !== epoch) {
    epoch = projectEpoch;
    switchedOff.clear();
  }
  return switchedOff;
}

// Day ids the toggles switched off in the open project.
export function rememberedDays(projectEpoch: number): Set<string> {
  return new Set(forOpenProject(projectEpoch).values());
}

export function rememberSwitchedOff(projectEpoch: number, weekday: number, dayId: string): void {
  forOpenProject(projectEpoch).set(weekday, dayId);
}
