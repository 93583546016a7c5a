// Which services the lines of one editing made, and what a save says about them: the autosave
// runs at every pause, so a line saves its text unfinished ("R", "Dplacement") and before its
// amount is typed; the memory should keep the text the user finished, at the price last saved.
import { serviceKey, type ServiceRevision } from "../store/document/rules";
import type { Service } from "../store/document/types";
import type { EditorRow } from "./editorModel";

/** A service a row made when it was saved: the row's text at that save. */
export interface MadeService {
  text: string;
  key: string;
}

/** By row id: the services this editing's rows made and may still revise. */
export type MadeServices = ReadonlyMap<string, MadeService>;

export interface ServicePlan {
  revision: ServiceRevision;
  /** What the rows have made once the save is written. */
  made: MadeServices;
}

const length = (text: string) => Array.from(text).length;

/**
 * For a save of `readyRows`: a row still holding the text it made a service of keeps that
 * service at its saved price; a row whose text grew longer since drops it; a row whose text
 * changed otherwise leaves it as a finished service. A ready row whose text no service knows
 * makes one with this save (the first row of a text, as the store's memory does).
 */
export function planServiceRevision(
  made: MadeServices,
  rows: readonly EditorRow[],
  readyRows: readonly EditorRow[],
  services: readonly Service[],
): ServicePlan {
  const present = new Set(rows.map((row) => row.id));
  const ready = new Map(readyRows.map((row) => [row.id, row]));
  const unfinished: string[] = [];
  const followed: string[] = [];
  const next = new Map<string, MadeService>();
  for (const [rowId, service] of made) {
    if (!present.has(rowId)) continue;
    const row = ready.get(rowId);
    // Not saved this time (emptied, or an amount being mended): judged at its next save.
    if (!row) {
      next.set(rowId, service);
      continue;
    }
    const text = row.description.trim();
    if (serviceKey(text) === service.key) {
      followed.push(service.text);
      next.set(rowId, service);
    } else if (length(text) > length(service.text)) {
      unfinished.push(service.text);
    }
  }
  const known = new Set(services.map((service) => serviceKey(service.name)));
  for (const row of readyRows) {
    const key = serviceKey(row.description);
    if (next.has(row.id) || key === "" || known.has(key)) continue;
    known.add(key);
    next.set(row.id, { text: row.description.trim(), key });
  }
  return { revision: { unfinished, followed }, made: next };
}
