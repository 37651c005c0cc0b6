// Each family of commands adds its entries to the command table. Internal to
// the command layer: the dispatcher assembles the table once.
#pragma once

#include <vector>

#include "app/commands/dispatcher.h"

namespace vestrano::commands {

void add_project_commands(std::vector<CommandEntry>& table);
void add_state_commands(std::vector<CommandEntry>& table);
void add_generation_commands(std::vector<CommandEntry>& table);
void add_setup_commands(std::vector<CommandEntry>& table);
void add_portfolio_commands(std::vector<CommandEntry>& table);
void add_import_commands(std::vector<CommandEntry>& table);
void add_update_commands(std::vector<CommandEntry>& table);
void add_relocation_commands(std::vector<CommandEntry>& table);
void add_platform_commands(std::vector<CommandEntry>& table);

}  // namespace vestrano::commands
