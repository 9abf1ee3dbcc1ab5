// pelta-cli forget-me: removes what Pelta keeps for the user, after a
// confirmation on a terminal unless --yes.
#pragma once

namespace pelta::cli {

// Lists what it will remove, asks on a terminal (or goes on with
// `confirmed`), removes it and prints each removed path or desktop shortcut,
// and each it could not remove. Returns the exit status: 0 done or nothing
// to remove, 1 refused or failed (Pelta running, answer other than yes, a
// trace left), 2 no terminal to ask on and no --yes.
int forget_me(bool confirmed);

}  // namespace pelta::cli
