#pragma once

namespace tv {

class Tdbform;

// Whether the database is open and holds no patient at all, so the main window offers a new
// user the ways on. A filter that hides every patient does not count as empty.
bool database_without_patients(Tdbform& db);

}
