// The entries of the three menus as data, and the update check with its
// toasts: what the menu bar draws and runs, kept apart from its drawing.
import type { BuiltinExampleInfo, UpdateCheckResult } from '../../client/records';
import type { RecentProject } from '../../store';

export type MenuEntry =
  | { kind: 'item'; label: string; shortcut?: string; disabled?: boolean; onClick?: () => void }
  | { kind: 'submenu'; label: string; items: MenuEntry[]; disabled?: boolean }
  | { kind: 'separator' };

export interface Menu {
  id: 'archivo' | 'ver' | 'ayuda';
  label: string;
  items: MenuEntry[];
}

export interface MenuInputs {
  hasProject: boolean;
  recentProjects: RecentProject[];
  examples: BuiltinExampleInfo[];
  zoomFactor: number;
  checking: boolean;
  newProject: () => void;
  openProject: () => void;
  openRecent: (path: string) => void;
  importProblem: () => void;
  importBuiltinExample: (id: string) => void;
  saveProjectAs: () => void;
  navigate: (tab: string) => void;
  zoomIn: () => void;
  zoomOut: () => void;
  resetZoom: () => void;
  checkForUpdates: () => void;
  showAbout: () => void;
}

const sep: MenuEntry = { kind: 'separator' };

export function zoomLine(factor: number): string {
  return 'Zoom: ' + Math.round(factor * 100) + ' %';
}

export function buildMenus(m: MenuInputs): Menu[] {
  const nav = (label: string, tab: string): MenuEntry => ({ kind: 'item', label, onClick: () => m.navigate(tab) });
  return [
    {
      id: 'archivo',
      label: 'Archivo',
      items: [
        { kind: 'item', label: 'Nuevo…', onClick: m.newProject },
        { kind: 'item', label: 'Abrir…', onClick: m.openProject },
        {
          kind: 'submenu',
          label: 'Abrir reciente',
          items: m.recentProjects.length
            ? m.recentProjects.map((r) => ({ kind: 'item' as const, label: r.name, onClick: () => m.openRecent(r.path) }))
            : [{ kind: 'item', label: 'Sin proyectos recientes', disabled: true }],
        },
        sep,
        { kind: 'item', label: 'Importar JSON de problema…', disabled: !m.hasProject, onClick: m.importProblem },
        {
          kind: 'submenu',
          label: 'Importar caso típico',
          disabled: !m.hasProject,
          items: m.examples.length
            ? m.examples.map((x) => ({ kind: 'item' as const, label: x.name, onClick: () => m.importBuiltinExample(x.id) }))
            : [{ kind: 'item', label: 'Sin casos disponibles', disabled: true }],
        },
        sep,
        { kind: 'item', label: 'Guardar como…', onClick: m.saveProjectAs },
      ],
    },
    {
      id: 'ver',
      label: 'Ver',
      items: [
        nav('Distribución', 'grid'),
        nav('Profesores', 'teachers'),
        nav('Grupos', 'groups'),
        nav('Aulas', 'rooms'),
        nav('Asignaturas', 'subjects'),
        sep,
        nav('Sesiones', 'activities'),
        nav('Preferencias', 'prefs'),
        sep,
        nav('Horario', 'schedule'),
        sep,
        { kind: 'item', label: zoomLine(m.zoomFactor), disabled: true },
        { kind: 'item', label: 'Acercar', shortcut: 'Ctrl +', onClick: m.zoomIn },
        { kind: 'item', label: 'Alejar', shortcut: 'Ctrl \u2212', onClick: m.zoomOut },
        { kind: 'item', label: 'Restablecer zoom', shortcut: 'Ctrl 0', onClick: m.resetZoom },
      ],
    },
    {
      id: 'ayuda',
      label: 'Ayuda',
      items: [
        {
          kind: 'item',
          label: m.checking ? 'Buscando actualizaciones…' : 'Buscar actualizaciones…',
          disabled: m.checking,
          onClick: m.checkForUpdates,
        },
        sep,
        { kind: 'item', label: 'Acerca de Vestrano', onClick: m.showAbout },
      ],
    },
  ];
}

export interface UpdateToasts {
  success: (title: string, description?: string) => void;
  message: (title: string) => void;
  error: (title: string, description?: string) => void;
}

// One update check: its answer or refusal as one toast.
export async function runUpdateCheck(
  check: () => Promise<UpdateCheckResult>,
  toast: UpdateToasts,
  errorText: (e: unknown) => string,
): Promise<void> {
  try {
    const r = await check();
    if (r.status === 'up_to_date') toast.success('Vestrano está actualizado', 'Tienes la versión ' + r.current_version + '.');
    else if (r.status === 'deferred') toast.message('Actualización ' + r.available_version + ' pospuesta');
    else toast.message('Ya hay una comprobación de actualizaciones en curso.');
  } catch (e) {
    toast.error('No se pudieron buscar actualizaciones', errorText(e));
  }
}

// The elements the keyboard reaches inside a box, in document order.
export function focusableIn(root: Element): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>('button, a[href], [tabindex]')].filter((el) => {
    if (el instanceof HTMLButtonElement) return !el.disabled && el.tabIndex !== -1;
    return el.tabIndex !== -1;
  });
}
