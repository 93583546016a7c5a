// The store's public face for screens, the editor and the print designs.
export type * from "./types";
export { AppStoreProvider, type AppStoreValue } from "./AppStoreProvider";
export { useAppStore, usePersistence } from "./useAppStore";
export { PersistenceNotice } from "./PersistenceNotice";
export type { Persistence, BlockedCause } from "./persistenceState";
export type { AppActions } from "./appStore";
export { defaultAppState, defaultSettings, createDefaultAppState, DEFAULT_FOOTER_NOTE } from "./defaults";
export { roundMoney } from "./money";
export { isPlainObject, readNumber, textOf } from "./values";
export { makeRecordId, timestampNow } from "./env";
export { localDateText } from "./dates";
export {
  applyInvoiceList,
  cleanLineItems,
  clientById,
  computeInvoiceTotals,
  formatInvoiceNumber,
  lineAmount,
  lineQuantity,
  rememberServices,
  sortInvoices,
  withTotals,
} from "./rules";
export { buildReminderSnapshot } from "./reminders";
export { buildWhatsappMessage } from "./whatsappMessage";
export { getCopy, type CopyDictionary } from "./copy";
export { toWhatsappPhone, whatsappChatLink } from "./phone";
export {
  defaultLanStatus,
  getLanServerStatus,
  onDesktopStateChanged,
  openWhatsapp,
  readPersistedAppState,
  sendNativeNotification,
  startLanServer,
  stopLanServer,
  syncReminderSnapshot,
  writePersistedAppState,
} from "./bridge";
export { browserStorage } from "./persistence";
export { readFileAsDataUrl, saveAttachmentFile, type PickedFile, type SavedAttachment } from "./attachments";
export { getShell, isInShell, type BeforeCloseHandler, type QuorixShell } from "./shell";
