// The sidebar's navigation: sections and the tab ids that pages, the menu
// bar and navigation requests share.
export interface NavSection {
  section?: string;
  items: { id: string; label: string }[];
}

export const navSections: NavSection[] = [
  {
    items: [
      { id: 'grid', label: 'Distribución' },
      { id: 'teachers', label: 'Profesores' },
      { id: 'groups', label: 'Grupos' },
      { id: 'rooms', label: 'Aulas' },
      { id: 'subjects', label: 'Asignaturas' },
    ],
  },
  {
    section: 'Planificación',
    items: [
      { id: 'activities', label: 'Sesiones' },
      { id: 'availability', label: 'Disponibilidad' },
      { id: 'prefs', label: 'Preferencias' },
    ],
  },
  { section: 'Resultado', items: [{ id: 'schedule', label: 'Horario' }] },
];
