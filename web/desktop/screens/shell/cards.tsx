// A small set of card blocks: base classes first, the caller's classes after them (and winning).
import { forwardRef, type HTMLAttributes } from "react";
import { joinClassNames } from "./joinClassNames";

function cardPart(displayName: string, baseClasses: string) {
  const Part = forwardRef<HTMLDivElement, HTMLAttributes<HTMLDivElement>>(({ className, ...rest }, ref) => (
    <div ref={ref} className={joinClassNames(baseClasses, className)} {...rest} />
  ));
  Part.displayName = displayName;
  return Part;
}

export const Card = cardPart("Card", "rounded-xl border bg-card text-card-foreground shadow");
export const CardContent = cardPart("CardContent", "p-6 pt-0");
