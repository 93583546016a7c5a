// Redraws the whole page from the working copy and the form: the form, its suggestions and
// after-save block, the lists and the total.
import { renderAfterSaveActions } from "./after-save.js";
import { focusedDescription, renderClientSuggestions, renderServiceSuggestions } from "./form-suggestions.js";
import { renderFormFields, renderInvoicePreview, renderRows, updateTotalsPreview } from "./form-view.js";

/** @type {() => void} */
let renderListsHook = () => {};

// The lists and the settings panel, drawn by renderAll between the form and the total.
/** @param {() => void} renderer */
export function setListsRenderer(renderer) {
  renderListsHook = renderer;
}

export function renderAll() {
  renderInvoicePreview();
  renderFormFields();
  renderRows();
  renderAfterSaveActions();
  renderClientSuggestions();
  renderServiceSuggestions(focusedDescription());
  renderListsHook();
  updateTotalsPreview();
}
