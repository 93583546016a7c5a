// Whether the document shown has reached the host, as the store tells it.
export { usePersistence as useStorePersistence, type Persistence as StorePersistence } from "../store";
