// The data folder as the settings texts name it: the path once the app info
// has arrived, a plain phrase before.
import type { AppInfo } from "../shared/types";

export function DataFolder({ info }: { info: AppInfo | null }) {
  return info ? <span className="mono selectable path">{info.dataDir}</span> : <>your app data folder</>;
}
