// The store's public face for screens, the editor and the print designs.
export type * from "./document/types";
export { AppStoreProvider, type AppStoreValue } from "./AppStoreProvider";
export { useAppStore, usePersistence } from "./useAppStore";
export { PersistenceNotice } from "./PersistenceNotice";
export type { Persistence, BlockedCause } from "./persistenceState";
export type { AppActions } from "./appStore";
export { defaultAppState, defaultSettings, createDefaultAppState, DEFAULT_FOOTER_NOTE } from "./document/defaults";
export { roundMoney } from "./document/money";
export { isPlainObject, readNumber, textOf } from "./document/values";
export { makeRecordId, timestampNow } from "./document/env";
export { localDateText } from "./document/dates";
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
} from "./document/rules";
export { buildReminderSnapshot } from "./document/reminders";
export { buildWhatsappMessage } from "./document/whatsappMessage";
export { getCopy, type CopyDictionary } from "./document/copy";
export { toWhatsappPhone, whatsappChatLink } from "./document/phone";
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
} from "./host/bridge";
export { browserStorage } from "./persistence";
export { readFileAsDataUrl, saveAttachmentFile, type PickedFile, type SavedAttachment } from "./host/attachments";
export { getShell, isInShell, type BeforeCloseHandler, type QuorixShell } from "./host/shell";
