// The tables of teachers, groups, rooms and subjects.
export function TeachersTable() {
  return <div className="page-pending" />;
}

export function GroupsTable() {
  return <div className="page-pending" />;
}

export function RoomsTable() {
  return <div className="page-pending" />;
}

export function SubjectsTable() {
  return <div className="page-pending" />;
}
