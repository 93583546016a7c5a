// Printing: the text helpers the screens share, paper sizes, the design registry and the driver.
export {
  escapeHtmlText,
  formatAmount,
  formatDateLong,
  formatDateNumeric,
  formatDayMonth,
  lineDescriptionHtml,
  lineDetailText,
} from "./format";
export { paperDimensions, type PaperDimensions } from "./paper";
export {
  getPrintTemplate,
  printTemplateList,
  type PrintLayoutVariant,
  type PrintTemplate,
  type PrintTemplatePreview,
} from "./registry";
export { openPrintWindow, printInvoice, printInvoiceDocument } from "./driver";
