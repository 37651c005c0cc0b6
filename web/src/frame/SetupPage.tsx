// One setup page at a time, chosen by the current tab.
import { ActivitiesEditor } from '../pages/activities/ActivitiesEditor';
import { AvailabilityPage } from '../pages/availability/AvailabilityPage';
import { GridEditor } from '../pages/distribution/GridEditor';
import { PreferencesPage } from '../pages/preferences/PreferencesPage';
import { GroupsTable, RoomsTable, SubjectsTable, TeachersTable } from '../pages/resources/ResourceTables';

export interface FocusRequest {
  entityId?: string;
  resource?: string;
}

export function SetupPage({ tab, focus }: { tab: string; focus: FocusRequest | null }) {
  return <div className="setup-wrap">{pageFor(tab, focus)}</div>;
}

function pageFor(tab: string, focus: FocusRequest | null) {
  switch (tab) {
    case 'grid':
      return <GridEditor />;
    case 'teachers':
      return <TeachersTable />;
    case 'groups':
      return <GroupsTable />;
    case 'rooms':
      return <RoomsTable />;
    case 'subjects':
      return <SubjectsTable />;
    case 'activities':
      return <ActivitiesEditor focusId={focus?.entityId} focusResource={focus?.resource} />;
    case 'availability':
      return <AvailabilityPage focusId={focus?.entityId} focusResource={focus?.resource} />;
    case 'prefs':
      return <PreferencesPage />;
    default:
      return null;
  }
}
