* KLDINIT.PRG - stellt einen KALDO Drucker für den Druck aus dBase III ein
* Aufruf: DO KLDINIT WITH "LD24", "SCHMAL"
* Modelle: "LD9", "LD24", "LP"
* Schriften: "NORMAL", "ELITE", "SCHMAL", "ZURUECK" (Grundeinstellung)
* KALDO Drucksysteme GmbH, Treiberdiskette 10/93
PARAMETERS modell, schrift
SET CONSOLE OFF
SET PRINT ON
DO CASE
   CASE schrift = "ZURUECK"
      ?? CHR(27) + "@"
   CASE modell = "LP"
      ?? CHR(27) + "%K0"
      DO CASE
         CASE schrift = "ELITE"
            ?? CHR(27) + "%KFC12"
         CASE schrift = "SCHMAL"
            ?? CHR(27) + "%KFN"
         OTHERWISE
            ?? CHR(27) + "%KFC10"
      ENDCASE
   OTHERWISE
      ?? CHR(27) + "@" + CHR(27) + "t" + CHR(1)
      DO CASE
         CASE schrift = "ELITE"
            ?? CHR(27) + "M" + CHR(27) + "2"
         CASE schrift = "SCHMAL"
            ?? CHR(27) + "P" + CHR(15) + CHR(27) + "0"
         OTHERWISE
            ?? CHR(27) + "P" + CHR(27) + "2"
      ENDCASE
ENDCASE
SET PRINT OFF
SET CONSOLE ON
RETURN
