/*
  Brindova database structure.

  Firebird 3, SQL dialect 3, default character set UTF8. The program creates the database
  through the client API and then runs this script; it upgrades older databases by comparing
  their live structure with the structure this script builds, and stamps gen_ver with the
  program version at the end. The script can be run with isql as well:
      isql -q -i basa.sql <database>

  Conventions of the structure:
  - Money is NUMERIC(18,2), quantities NUMERIC(18,3), percents NUMERIC(18,2): never binary
    floating point, so debts and cash totals compare exactly with 0.
  - Reference-book keys are the table maximum plus one and line keys the maximum plus one
    within their document; the program draws them. Document, shift and registration keys come
    from generators; the insert triggers draw one only when a client sends none.
  - 0 means "none" in the link columns (hall, item, counterparty, controller), and older
    databases may hold rows that name a deleted reference row (the lists join them with left
    joins and show an empty name). So the rows do not name the reference tables by foreign keys:
    each guarded reference book has a table of keys (KEYS_ZAL and the like) holding every key of
    its rows, every key a stored row still names and 0, kept by the reference table's triggers
    and filled for older databases by SP_UPGRADE_DATA, and the rows name that table by foreign
    keys. The engine's own check of a foreign key takes no lock: any number of documents naming
    one hall, item or price list are stored at the same moment without meeting each other,
    while a reference row that a stored or uncommitted row names cannot be deleted (its key goes
    with it), and a row naming one that another transaction is deleting is refused. The _REF
    triggers below refuse, in words, a row that comes to name a key without its reference row.
  - New reference keys are the maximum of the table of keys plus one, never the key of a deleted
    row that a stored row still names. Users and tariff lines, which may be deleted while rows
    name them, keep every key they ever had in theirs (KEYS_SOTR; KEYS_PRICE_CNT, for as long as
    the price list's own key lasts).
  - Author and time columns are filled here from CURRENT_TIMESTAMP and the session context the
    program sets after login (USER_SESSION: TQ_USER_NAME, TQ_USER_ID). Whatever a client sends
    for them is ignored: an insert takes the values of the moment, an update keeps the stored ones.
  - Cash movements (REG_KASSA_MOVE) are written only by the triggers of the payments and of the
    cash documents, so the cash journal of a period is the same whichever workstation wrote
    the documents.
*/

SET SQL DIALECT 3;
SET NAMES UTF8;

/* ---------------------------------------------------------------------------------------------
   Generators
   --------------------------------------------------------------------------------------------- */

/* Structure version: a*1000000 + b*10000 + c*100 + d of the program version; set at the end. */
CREATE GENERATOR GEN_VER;
/* Documents: sales (DOC_EXP) and cash documents (DOC_KASSA) share one number space. */
CREATE GENERATOR GEN_ID_DOC;
/* Shifts: the current value is the current shift. */
CREATE GENERATOR GEN_ID_SMENA;
/* Registration rows: user actions (LOG_USER_MONITOR) and cash movements (REG_KASSA_MOVE). */
CREATE GENERATOR GEN_ID_REG;

/* ---------------------------------------------------------------------------------------------
   Exceptions
   --------------------------------------------------------------------------------------------- */

CREATE EXCEPTION EX_BAD_VID 'Вид движения должен быть 1 (приход, оплата) или -1 (расход, возврат)';
CREATE EXCEPTION EX_RETURN_DEL 'Возврат оплаты не помечается на удаление';
CREATE EXCEPTION EX_CASH_ROW_DELETE 'Платеж или кассовый документ не удаляется, он помечается на удаление';
CREATE EXCEPTION EX_REF_MISSING 'В справочнике "@1" нет записи с кодом @2';

/* ---------------------------------------------------------------------------------------------
   Users, settings, user actions
   --------------------------------------------------------------------------------------------- */

CREATE TABLE SPR_SOTR (
    ID_SOTR      INTEGER NOT NULL,
    NAME         VARCHAR(100),
    DOLJ         VARCHAR(100),
    ID_CARD      INTEGER DEFAULT 0,
    /* salted one-way hash in its text form; older installations kept clear text here */
    PASS         VARCHAR(250),
    /* one character per right id, position i+1 for right i; a missing position grants */
    LAW          VARCHAR(250),
    USER_LEVEL   INTEGER DEFAULT 0,
    FULL_NAME    VARCHAR(250),
    CONSTRAINT PK_SPR_SOTR PRIMARY KEY (ID_SOTR)
);
CREATE INDEX IDX_SPR_SOTR_NAME ON SPR_SOTR (NAME);

CREATE TABLE SPR_CONSTS (
    CONST_NAME   VARCHAR(100) NOT NULL,
    CONST_VALUE  VARCHAR(1000),
    /* typed copies of CONST_VALUE, kept by the trigger below */
    D_VALUE      TIMESTAMP,
    F_VALUE      DOUBLE PRECISION,
    S_VALUE      VARCHAR(1000),
    CONSTRAINT PK_SPR_CONSTS PRIMARY KEY (CONST_NAME)
);

CREATE TABLE LOG_USER_MONITOR (
    ID_REG        INTEGER NOT NULL,
    VID           INTEGER,
    ID_OBJ_ZAG    INTEGER,
    ID_OBJ_CNT    INTEGER,
    KOMMENT       VARCHAR(1000),
    OBJ_ZAG_NAME  VARCHAR(250),
    OBJ_CNT_NAME  VARCHAR(250),
    FDATE         DATE,
    FDATETIME     TIMESTAMP,
    USER_NAME     VARCHAR(100),
    CONSTRAINT PK_LOG_USER_MONITOR PRIMARY KEY (ID_REG)
);
CREATE INDEX IDX_LOG_USER_MONITOR_FDATE ON LOG_USER_MONITOR (FDATE);
CREATE INDEX IDX_LOG_USER_MONITOR_FDATETIME ON LOG_USER_MONITOR (FDATETIME);
CREATE INDEX IDX_LOG_USER_MONITOR_OBJ ON LOG_USER_MONITOR (ID_OBJ_ZAG);

/* The database's own identity, one row: a random UUID in hexadecimal, made once as the database
   is built (below; the program's structure upgrade makes it for an older database). It is the
   same at whatever address the database is reached, and a restored backup keeps it: the
   workstations' journals of printed payments name their database by it. */
CREATE TABLE SYS_BASA (
    ID_ROW       SMALLINT DEFAULT 1 NOT NULL,
    ID_BASA      VARCHAR(64) NOT NULL,
    CONSTRAINT PK_SYS_BASA PRIMARY KEY (ID_ROW),
    CONSTRAINT CHK_SYS_BASA_ONE_ROW CHECK (ID_ROW = 1)
);

/* ---------------------------------------------------------------------------------------------
   Reference books
   --------------------------------------------------------------------------------------------- */

/* Access-control controllers that switch the power of halls. */
CREATE TABLE SPR_EQUIP (
    ID_EQUIP     INTEGER NOT NULL,
    NAME         VARCHAR(250),
    ADDRESS      INTEGER DEFAULT 0,
    SN           INTEGER DEFAULT 0,
    CONSTRAINT PK_SPR_EQUIP PRIMARY KEY (ID_EQUIP)
);

/* Halls and cabins: a tree by ID_UPPER (0 at the top). */
CREATE TABLE SPR_ZAL (
    ID_ZAL       INTEGER NOT NULL,
    ID_UPPER     INTEGER DEFAULT 0,
    NAME         VARCHAR(250),
    ID_EQUIP     INTEGER DEFAULT 0,
    TIME_SERVICE INTEGER DEFAULT 0,
    IDX          INTEGER DEFAULT 0,
    IS_ACT       INTEGER DEFAULT 1,
    CONSTRAINT PK_SPR_ZAL PRIMARY KEY (ID_ZAL)
);
CREATE INDEX IDX_SPR_ZAL_EQUIP ON SPR_ZAL (ID_EQUIP);
CREATE INDEX IDX_SPR_ZAL_ORDER ON SPR_ZAL (IDX, NAME);

/* Goods and services: a tree by ID_UPPER (0 at the top). */
CREATE TABLE SPR_TOV (
    ID_TOV                          INTEGER NOT NULL,
    ID_UPPER                        INTEGER DEFAULT 0,
    NAME                            VARCHAR(250),
    UNIT_EXP                        VARCHAR(100),
    ZENA_EXP                        NUMERIC(18,2) DEFAULT 0,
    KOMMENT                         VARCHAR(1000),
    /* 0 goods, 1 service, 2 subscription, 3 rental, 4 visit */
    VID                             INTEGER DEFAULT 0,
    IS_HIDE                         INTEGER DEFAULT 0,
    DEPNO                           INTEGER DEFAULT 1,
    USE_VID                         INTEGER DEFAULT 0,
    USE_TIME                        INTEGER,
    USE_MAX_TIME_PRELIMIT           INTEGER,
    USE_ID_TOV_SHTRAF               INTEGER DEFAULT 0,
    USE_SHTRAF_TIME_PERIOD          INTEGER,
    USE_SHTRAF_IS_INCLUDE_PRELIMIT  INTEGER,
    CONSTRAINT PK_SPR_TOV PRIMARY KEY (ID_TOV)
);
CREATE INDEX IDX_SPR_TOV_NAME ON SPR_TOV (NAME);
CREATE INDEX IDX_SPR_TOV_VID ON SPR_TOV (VID);

/* Price lists. */
CREATE TABLE SPR_PRICE_ZAG (
    ID_PRICE     INTEGER NOT NULL,
    DATE_BEG     DATE,
    DATE_END     DATE,
    KOMMENT      VARCHAR(250),
    CONSTRAINT PK_SPR_PRICE_ZAG PRIMARY KEY (ID_PRICE)
);
CREATE INDEX IDX_SPR_PRICE_ZAG_DATE_BEG ON SPR_PRICE_ZAG (DATE_BEG);
CREATE INDEX IDX_SPR_PRICE_ZAG_DATE_END ON SPR_PRICE_ZAG (DATE_END);

/* Tariffs: the lines of a price list. */
CREATE TABLE SPR_PRICE_CNT (
    ID_PRICE          INTEGER NOT NULL,
    ID_STR            INTEGER NOT NULL,
    /* hall the line applies to; 0 every hall */
    ID_NUMBER         INTEGER DEFAULT 0,
    KOMMENT           VARCHAR(250),
    ZENA              NUMERIC(18,2) DEFAULT 0,
    /* 0 per hour, 1 per day, 2 the whole period */
    TIME_USE_UNIT     INTEGER DEFAULT 0,
    TIME_USE_CNT_MIN  INTEGER DEFAULT 0,
    TIME_USE_CNT_MAX  INTEGER DEFAULT 0,
    /* bit 0 Monday ... bit 6 Sunday */
    FILTER_DAYS_WEEK  INTEGER DEFAULT 127,
    FILTER_HOUR_BEG   INTEGER DEFAULT 0,
    FILTER_HOUR_END   INTEGER DEFAULT 24,
    /* bit 0 main time, bit 1 extension, bit 2 service */
    RESERV_VID        INTEGER DEFAULT 7,
    IDX               INTEGER DEFAULT 0,
    /* 0 whole hours, 0.5 half hours */
    STEP_ROUND        NUMERIC(18,3) DEFAULT 0,
    IS_EDIT_CNT       INTEGER DEFAULT 0,
    ON_PEOPLE         INTEGER DEFAULT 0,
    MIN_CNT_PEOPLE    INTEGER DEFAULT 0,
    ID_TOV            INTEGER,
    TIME_USE_VID      INTEGER,
    TIME_USE_CNT      INTEGER,
    TIME_CLEANING     INTEGER,
    FILTER_NIGHT_CNT  INTEGER,
    CONSTRAINT PK_SPR_PRICE_CNT PRIMARY KEY (ID_PRICE, ID_STR)
);
CREATE INDEX IDX_SPR_PRICE_CNT_ORDER ON SPR_PRICE_CNT (ID_PRICE, IDX);

/* Cash desks; IS_KKM is the kind of fiscal register (0 none). */
CREATE TABLE SPR_KASSA (
    ID_KASSA     INTEGER NOT NULL,
    NAME         VARCHAR(250),
    SYMA         NUMERIC(18,2) DEFAULT 0,
    IS_KKM       INTEGER DEFAULT 0,
    CONSTRAINT PK_SPR_KASSA PRIMARY KEY (ID_KASSA)
);

/* Income and expense items. */
CREATE TABLE SPR_STAT (
    ID_STAT      INTEGER NOT NULL,
    IDX          INTEGER DEFAULT 1,
    /* 1 income, -1 expense */
    VID          INTEGER DEFAULT 1,
    NAME         VARCHAR(250),
    KOMMENT      VARCHAR(1000),
    VID_MOVE     INTEGER,
    CONSTRAINT PK_SPR_STAT PRIMARY KEY (ID_STAT)
);

/* Counterparties. */
CREATE TABLE SPR_PRED (
    ID_PRED      INTEGER NOT NULL,
    ID_GROUP     INTEGER DEFAULT 0,
    NAME         VARCHAR(250),
    PHONE        VARCHAR(100),
    ADDRESS      VARCHAR(250),
    KOMMENT      VARCHAR(1000),
    CONSTRAINT PK_SPR_PRED PRIMARY KEY (ID_PRED)
);

/* Report templates; FORM_TIP 0 general, 1 sales, 2 cash documents, 3 halls, 4 shifts. */
CREATE TABLE SPR_REP_FORMS (
    ID_FORM      INTEGER NOT NULL,
    IDX          INTEGER DEFAULT 0,
    IS_FAV       INTEGER DEFAULT 0,
    FORM_NAME    VARCHAR(250),
    FORM_TIP     INTEGER DEFAULT 0,
    USER_LEVEL   INTEGER DEFAULT 0,
    KOMMENT      VARCHAR(1000),
    FORM_BODY    BLOB SUB_TYPE TEXT CHARACTER SET UTF8,
    CONSTRAINT PK_SPR_REP_FORMS PRIMARY KEY (ID_FORM)
);
CREATE INDEX IDX_SPR_REP_FORMS_TIP ON SPR_REP_FORMS (FORM_TIP, IDX);

/* Shifts; the database fills who opened a shift and when. */
CREATE TABLE SPR_SMENA (
    ID_SMENA     INTEGER NOT NULL,
    DATETIME_BEG TIMESTAMP,
    ID_SOTR      INTEGER,
    SOTR_NAME    VARCHAR(100),
    CONSTRAINT PK_SPR_SMENA PRIMARY KEY (ID_SMENA)
);

/* ---------------------------------------------------------------------------------------------
   Sales
   --------------------------------------------------------------------------------------------- */

/* A sale: planned while DATETIME_BEG_FACT is null, open while DATETIME_END_FACT is null,
   closed when both are set; IS_DEL marks a deleted sale. */
CREATE TABLE DOC_EXP (
    ID_DOC             INTEGER NOT NULL,
    DOCDATE            DATE,
    ID_ZAL             INTEGER DEFAULT 0,
    KOMMENT            VARCHAR(1000),
    SYMA               NUMERIC(18,2) DEFAULT 0,
    SYMA_PLAT          NUMERIC(18,2) DEFAULT 0,
    /* what the client still owes (positive) or has overpaid (negative); computed, so it can
       never disagree with the total and the net paid sum */
    SYMA_DOLG          COMPUTED BY (COALESCE(SYMA, 0) - COALESCE(SYMA_PLAT, 0)),
    DATETIME_BEG       TIMESTAMP,
    DATETIME_END       TIMESTAMP,
    DATETIME_BEG_FACT  TIMESTAMP,
    DATETIME_END_FACT  TIMESTAMP,
    DATETIME_CREATE    TIMESTAMP,
    USER_CREATE        VARCHAR(100),
    IS_DEL             INTEGER DEFAULT 0,
    ID_SMENA           INTEGER,
    CONSTRAINT PK_DOC_EXP PRIMARY KEY (ID_DOC)
);
CREATE INDEX IDX_DOC_EXP_DOCDATE ON DOC_EXP (DOCDATE);
CREATE INDEX IDX_DOC_EXP_BEG ON DOC_EXP (DATETIME_BEG);
CREATE INDEX IDX_DOC_EXP_END ON DOC_EXP (DATETIME_END);
/* the few sales that last longer than a day: the journal's day finds those that run over all
   of it among them */
CREATE INDEX IDX_DOC_EXP_SPAN ON DOC_EXP
    COMPUTED BY (DATEDIFF(MINUTE FROM DATETIME_BEG TO DATETIME_END));
/* the open visits are found by an empty actual end and a set actual start, apart from the
   planned sales (which have no actual end either) */
CREATE INDEX IDX_DOC_EXP_OPEN ON DOC_EXP (DATETIME_END_FACT, DATETIME_BEG_FACT);
CREATE INDEX IDX_DOC_EXP_SMENA ON DOC_EXP (ID_SMENA);

/* Periods of a sale; VID 1 main time, 2 extension, 3 service. */
CREATE TABLE DOC_EXP_TIMES (
    ID_DOC        INTEGER NOT NULL,
    ID_STR        INTEGER NOT NULL,
    VID           INTEGER DEFAULT 1,
    TIME_BEG      TIMESTAMP,
    TIME_END      TIMESTAMP,
    ID_PRICE_ZAG  INTEGER,
    ID_PRICE_CNT  INTEGER,
    ZENA_PRICE    NUMERIC(18,2) DEFAULT 0,
    CNT_PRICE     NUMERIC(18,3) DEFAULT 0,
    CNT_PEOPLE    INTEGER,
    PRC_DISCOUNT  NUMERIC(18,2) DEFAULT 0,
    /* computed by the trigger below */
    SYMA          NUMERIC(18,2) DEFAULT 0,
    KOMMENT       VARCHAR(1000),
    ID_SMENA      INTEGER,
    /* the sale's hall, kept by the triggers below; empty on periods stored before it was kept */
    ID_ZAL        INTEGER,
    CONSTRAINT PK_DOC_EXP_TIMES PRIMARY KEY (ID_DOC, ID_STR)
);
/* the free-time test finds the periods near a span in the hall asked about, whatever the number
   of halls: by the hall and either end (the earlier of the two is one of them), and the few long
   ones by their length. No index on a period's times alone: the server, whose figures of an
   index's selectivity are those of the day the database was made, would prefer it to these. */
CREATE INDEX IDX_DOC_EXP_TIMES_ZAL_BEG ON DOC_EXP_TIMES (ID_ZAL, TIME_BEG);
CREATE INDEX IDX_DOC_EXP_TIMES_ZAL_END ON DOC_EXP_TIMES (ID_ZAL, TIME_END);
CREATE INDEX IDX_DOC_EXP_TIMES_SPAN ON DOC_EXP_TIMES
    COMPUTED BY (ABS(DATEDIFF(MINUTE FROM TIME_BEG TO TIME_END)));

/* Extra goods and services of a sale. */
CREATE TABLE DOC_EXP_CNT (
    ID_DOC        INTEGER NOT NULL,
    ID_STR        INTEGER NOT NULL,
    ID_TOV        INTEGER,
    ZENA          NUMERIC(18,2) DEFAULT 0,
    CNT           NUMERIC(18,3) DEFAULT 1,
    PRC_DISCOUNT  NUMERIC(18,2) DEFAULT 0,
    /* computed by the trigger below */
    SYMA          NUMERIC(18,2) DEFAULT 0,
    KOMMENT       VARCHAR(1000),
    ID_SMENA      INTEGER,
    CONSTRAINT PK_DOC_EXP_CNT PRIMARY KEY (ID_DOC, ID_STR)
);

/* Payments (VID 1) and returns (VID -1) of a sale; SYMA is entered positive for both. */
CREATE TABLE DOC_EXP_PLAT (
    ID_DOC        INTEGER NOT NULL,
    ID_PLAT       INTEGER NOT NULL,
    VID           INTEGER NOT NULL,
    FDATE         DATE,
    SYMA          NUMERIC(18,2) DEFAULT 0,
    ID_KASSA      INTEGER,
    IS_DEL        INTEGER DEFAULT 0,
    KOMMENT       VARCHAR(1000),
    ID_SMENA      INTEGER,
    DATETIME_PAY  TIMESTAMP,
    USER_PAY      VARCHAR(100),
    DATETIME_DEL  TIMESTAMP,
    USER_DEL      VARCHAR(100),
    CONSTRAINT PK_DOC_EXP_PLAT PRIMARY KEY (ID_DOC, ID_PLAT)
);
CREATE INDEX IDX_DOC_EXP_PLAT_FDATE ON DOC_EXP_PLAT (FDATE);
CREATE INDEX IDX_DOC_EXP_PLAT_SMENA ON DOC_EXP_PLAT (ID_SMENA);

/* What the start of a visit switched on, in that order (sub-halls first, the sale's hall last):
   each hall with its controller's row and bus address as they were then. The end of the visit
   switches off exactly these, whatever became of the halls tree and the controllers meanwhile.
   A visit started before this was kept has no lines; its end follows the halls tree. */
CREATE TABLE DOC_EXP_POWER (
    ID_DOC        INTEGER NOT NULL,
    ID_STR        INTEGER NOT NULL,
    ID_ZAL        INTEGER,
    ID_EQUIP      INTEGER DEFAULT 0,
    ADDRESS       INTEGER DEFAULT 0,
    CONSTRAINT PK_DOC_EXP_POWER PRIMARY KEY (ID_DOC, ID_STR)
);

/* ---------------------------------------------------------------------------------------------
   Cash
   --------------------------------------------------------------------------------------------- */

/* Cash documents: money put into (VID 1) or taken out of (VID -1) a desk outside sales. */
CREATE TABLE DOC_KASSA (
    ID_DOC           INTEGER NOT NULL,
    DOCDATE          DATE,
    DOCNUM           INTEGER DEFAULT 0,
    VID              INTEGER NOT NULL,
    SYMA             NUMERIC(18,2) DEFAULT 0,
    ID_KASSA         INTEGER,
    ID_STAT          INTEGER DEFAULT 0,
    ID_PRED          INTEGER DEFAULT 0,
    ID_SOTR          INTEGER,
    ID_SMENA         INTEGER,
    KOMMENT          VARCHAR(1000),
    IS_DEL           INTEGER DEFAULT 0,
    CREATE_DATETIME  TIMESTAMP,
    CREATE_USER      VARCHAR(100),
    DEL_DATETIME     TIMESTAMP,
    DEL_USER         VARCHAR(100),
    ID_OSN           INTEGER,
    CONSTRAINT PK_DOC_KASSA PRIMARY KEY (ID_DOC)
);
CREATE INDEX IDX_DOC_KASSA_DOCDATE ON DOC_KASSA (DOCDATE);
CREATE INDEX IDX_DOC_KASSA_SMENA ON DOC_KASSA (ID_SMENA);

/* Cash movements, written only by the triggers of DOC_EXP_PLAT and DOC_KASSA.
   VID: source, 1 sales, 2 cash documents. ID_OSN: the source document (ID_DOC).
   ID_OSN_STR: the source line, ID_PLAT of the payment for sales and 0 for cash documents; a sale
   has many payments, so without it a changed or deleted payment could not find its movement.
   VID_OPER: 1 payment, -1 return, -2 cancelled payment; 3 money in, -3 cancelled money in,
   -4 money out, 4 cancelled money out. A positive operation brings money in (SYMA_PUT), a
   negative one takes it out (SYMA_EXP), so SYMA_PUT - SYMA_EXP summed over a period and a desk
   is the change of the cash in that desk. */
CREATE TABLE REG_KASSA_MOVE (
    ID_REG       INTEGER NOT NULL,
    FDATE        DATE,
    FDATETIME    TIMESTAMP,
    VID          INTEGER,
    ID_OSN       INTEGER,
    ID_OSN_STR   INTEGER,
    VID_OPER     INTEGER,
    SYMA_PUT     NUMERIC(18,2) DEFAULT 0,
    SYMA_EXP     NUMERIC(18,2) DEFAULT 0,
    ID_KASSA     INTEGER,
    ID_CLIENT    INTEGER,
    ID_SOTR      INTEGER,
    ID_STAT      INTEGER,
    KOMMENT      VARCHAR(1000),
    USER_NAME    VARCHAR(100),
    ID_SMENA     INTEGER,
    CONSTRAINT PK_REG_KASSA_MOVE PRIMARY KEY (ID_REG)
);
CREATE INDEX IDX_REG_KASSA_MOVE_FDATE ON REG_KASSA_MOVE (FDATE);
CREATE INDEX IDX_REG_KASSA_MOVE_OSN ON REG_KASSA_MOVE (VID, ID_OSN, ID_OSN_STR);
CREATE INDEX IDX_REG_KASSA_MOVE_KASSA ON REG_KASSA_MOVE (ID_KASSA);
CREATE INDEX IDX_REG_KASSA_MOVE_SMENA ON REG_KASSA_MOVE (ID_SMENA);

/* ---------------------------------------------------------------------------------------------
   Keys of the reference books: every key a reference row has or a stored row names, and 0 (see
   the header). The rows name these tables by foreign keys, never the reference tables, so that
   rows of older databases naming a deleted reference row keep their key.
   --------------------------------------------------------------------------------------------- */

CREATE TABLE KEYS_ZAL (
    ID_ZAL       INTEGER NOT NULL,
    CONSTRAINT PK_KEYS_ZAL PRIMARY KEY (ID_ZAL)
);
CREATE TABLE KEYS_TOV (
    ID_TOV       INTEGER NOT NULL,
    CONSTRAINT PK_KEYS_TOV PRIMARY KEY (ID_TOV)
);
CREATE TABLE KEYS_PRICE (
    ID_PRICE     INTEGER NOT NULL,
    CONSTRAINT PK_KEYS_PRICE PRIMARY KEY (ID_PRICE)
);
CREATE TABLE KEYS_KASSA (
    ID_KASSA     INTEGER NOT NULL,
    CONSTRAINT PK_KEYS_KASSA PRIMARY KEY (ID_KASSA)
);
CREATE TABLE KEYS_STAT (
    ID_STAT      INTEGER NOT NULL,
    CONSTRAINT PK_KEYS_STAT PRIMARY KEY (ID_STAT)
);
CREATE TABLE KEYS_PRED (
    ID_PRED      INTEGER NOT NULL,
    CONSTRAINT PK_KEYS_PRED PRIMARY KEY (ID_PRED)
);
/* Every tariff line a price list ever had, or a period names: a line is deleted without asking,
   its number never comes back within its price list; they go with the price list's key. */
CREATE TABLE KEYS_PRICE_CNT (
    ID_PRICE     INTEGER NOT NULL,
    ID_STR       INTEGER NOT NULL,
    CONSTRAINT PK_KEYS_PRICE_CNT PRIMARY KEY (ID_PRICE, ID_STR),
    CONSTRAINT FK_KEYS_PRICE_CNT_PRICE FOREIGN KEY (ID_PRICE) REFERENCES KEYS_PRICE (ID_PRICE)
        ON DELETE CASCADE
);
/* Every user key there ever was, or a stored row names: users are deleted without asking. */
CREATE TABLE KEYS_SOTR (
    ID_SOTR      INTEGER NOT NULL,
    CONSTRAINT PK_KEYS_SOTR PRIMARY KEY (ID_SOTR)
);

ALTER TABLE SPR_ZAL ADD CONSTRAINT FK_SPR_ZAL_UPPER
    FOREIGN KEY (ID_UPPER) REFERENCES KEYS_ZAL (ID_ZAL) USING INDEX IDX_SPR_ZAL_UPPER;
ALTER TABLE SPR_TOV ADD CONSTRAINT FK_SPR_TOV_UPPER
    FOREIGN KEY (ID_UPPER) REFERENCES KEYS_TOV (ID_TOV) USING INDEX IDX_SPR_TOV_UPPER;
ALTER TABLE SPR_TOV ADD CONSTRAINT FK_SPR_TOV_SHTRAF
    FOREIGN KEY (USE_ID_TOV_SHTRAF) REFERENCES KEYS_TOV (ID_TOV);
ALTER TABLE SPR_PRICE_CNT ADD CONSTRAINT FK_SPR_PRICE_CNT_PRICE
    FOREIGN KEY (ID_PRICE) REFERENCES KEYS_PRICE (ID_PRICE);
ALTER TABLE SPR_PRICE_CNT ADD CONSTRAINT FK_SPR_PRICE_CNT_ZAL
    FOREIGN KEY (ID_NUMBER) REFERENCES KEYS_ZAL (ID_ZAL);
ALTER TABLE SPR_PRICE_CNT ADD CONSTRAINT FK_SPR_PRICE_CNT_TOV
    FOREIGN KEY (ID_TOV) REFERENCES KEYS_TOV (ID_TOV);
ALTER TABLE DOC_EXP ADD CONSTRAINT FK_DOC_EXP_ZAL
    FOREIGN KEY (ID_ZAL) REFERENCES KEYS_ZAL (ID_ZAL) USING INDEX IDX_DOC_EXP_ZAL;
ALTER TABLE DOC_EXP_TIMES ADD CONSTRAINT FK_DOC_EXP_TIMES_PRICE
    FOREIGN KEY (ID_PRICE_ZAG) REFERENCES KEYS_PRICE (ID_PRICE);
ALTER TABLE DOC_EXP_CNT ADD CONSTRAINT FK_DOC_EXP_CNT_TOV
    FOREIGN KEY (ID_TOV) REFERENCES KEYS_TOV (ID_TOV) USING INDEX IDX_DOC_EXP_CNT_TOV;
ALTER TABLE DOC_EXP_PLAT ADD CONSTRAINT FK_DOC_EXP_PLAT_KASSA
    FOREIGN KEY (ID_KASSA) REFERENCES KEYS_KASSA (ID_KASSA) USING INDEX IDX_DOC_EXP_PLAT_KASSA;
ALTER TABLE DOC_KASSA ADD CONSTRAINT FK_DOC_KASSA_KASSA
    FOREIGN KEY (ID_KASSA) REFERENCES KEYS_KASSA (ID_KASSA) USING INDEX IDX_DOC_KASSA_KASSA;
ALTER TABLE DOC_KASSA ADD CONSTRAINT FK_DOC_KASSA_STAT
    FOREIGN KEY (ID_STAT) REFERENCES KEYS_STAT (ID_STAT);
ALTER TABLE DOC_KASSA ADD CONSTRAINT FK_DOC_KASSA_PRED
    FOREIGN KEY (ID_PRED) REFERENCES KEYS_PRED (ID_PRED);

/* ---------------------------------------------------------------------------------------------
   Procedures shared by the triggers
   --------------------------------------------------------------------------------------------- */

SET TERM ^ ;

/* The logged-in user as the program told the server after login. Without a login (maintenance
   through isql, say) the server user names the author, and the id is 0. */
CREATE PROCEDURE SP_SESSION_USER
RETURNS (USER_NAME VARCHAR(100), USER_ID INTEGER)
AS
DECLARE VARIABLE S VARCHAR(255);
BEGIN
    S = RDB$GET_CONTEXT('USER_SESSION', 'TQ_USER_NAME');
    IF (S IS NULL) THEN
        S = CURRENT_USER;
    USER_NAME = SUBSTRING(S FROM 1 FOR 100);
    USER_ID = 0;
    BEGIN
        USER_ID = COALESCE(CAST(TRIM(RDB$GET_CONTEXT('USER_SESSION', 'TQ_USER_ID')) AS INTEGER), 0);
        WHEN ANY DO
            USER_ID = 0;
    END
END^

/* A line sum from its amount in kopecks (price x count x (100 - discount) [x clients], so it
   carries no rounding yet), rounded to whole kopecks with an exact half going to the even
   neighbour, as the sale editors round their previews. */
CREATE PROCEDURE SP_ROUND_KOP (KOP NUMERIC(18,7))
RETURNS (SYMA NUMERIC(18,2))
AS
DECLARE VARIABLE Q BIGINT;
DECLARE VARIABLE F NUMERIC(18,7);
BEGIN
    KOP = COALESCE(KOP, 0);
    Q = TRUNC(KOP);
    F = ABS(KOP - Q);
    IF (F > 0.5 OR (F = 0.5 AND MOD(Q, 2) <> 0)) THEN
        Q = Q + SIGN(KOP);
    SYMA = CAST(Q AS NUMERIC(18,2)) / 100;
END^

/* The reference row that a row being written comes to name must be there (0 or null name
   nothing): a deleted one is refused in words. Nothing is locked: the foreign keys to the tables
   of keys refuse a row naming one that another transaction is deleting, and a delete of one that
   a stored or uncommitted row names. */
CREATE PROCEDURE SP_REF_ZAL (ID INTEGER)
AS
DECLARE VARIABLE K INTEGER;
BEGIN
    IF (COALESCE(ID, 0) <> 0) THEN
    BEGIN
        SELECT ID_ZAL FROM SPR_ZAL WHERE ID_ZAL = :ID INTO :K;
        IF (K IS NULL) THEN
            EXCEPTION EX_REF_MISSING USING ('Кабинеты', ID);
    END
END^

CREATE PROCEDURE SP_REF_TOV (ID INTEGER)
AS
DECLARE VARIABLE K INTEGER;
BEGIN
    IF (COALESCE(ID, 0) <> 0) THEN
    BEGIN
        SELECT ID_TOV FROM SPR_TOV WHERE ID_TOV = :ID INTO :K;
        IF (K IS NULL) THEN
            EXCEPTION EX_REF_MISSING USING ('Товары и услуги', ID);
    END
END^

CREATE PROCEDURE SP_REF_PRICE (ID INTEGER)
AS
DECLARE VARIABLE K INTEGER;
BEGIN
    IF (COALESCE(ID, 0) <> 0) THEN
    BEGIN
        SELECT ID_PRICE FROM SPR_PRICE_ZAG WHERE ID_PRICE = :ID INTO :K;
        IF (K IS NULL) THEN
            EXCEPTION EX_REF_MISSING USING ('Прайс-листы', ID);
    END
END^

CREATE PROCEDURE SP_REF_KASSA (ID INTEGER)
AS
DECLARE VARIABLE K INTEGER;
BEGIN
    IF (COALESCE(ID, 0) <> 0) THEN
    BEGIN
        SELECT ID_KASSA FROM SPR_KASSA WHERE ID_KASSA = :ID INTO :K;
        IF (K IS NULL) THEN
            EXCEPTION EX_REF_MISSING USING ('Кассы', ID);
    END
END^

CREATE PROCEDURE SP_REF_STAT (ID INTEGER)
AS
DECLARE VARIABLE K INTEGER;
BEGIN
    IF (COALESCE(ID, 0) <> 0) THEN
    BEGIN
        SELECT ID_STAT FROM SPR_STAT WHERE ID_STAT = :ID INTO :K;
        IF (K IS NULL) THEN
            EXCEPTION EX_REF_MISSING USING ('Статьи доходов и расходов', ID);
    END
END^

CREATE PROCEDURE SP_REF_PRED (ID INTEGER)
AS
DECLARE VARIABLE K INTEGER;
BEGIN
    IF (COALESCE(ID, 0) <> 0) THEN
    BEGIN
        SELECT ID_PRED FROM SPR_PRED WHERE ID_PRED = :ID INTO :K;
        IF (K IS NULL) THEN
            EXCEPTION EX_REF_MISSING USING ('Контрагенты', ID);
    END
END^

SET TERM ; ^

/* ---------------------------------------------------------------------------------------------
   Triggers
   --------------------------------------------------------------------------------------------- */

SET TERM ^ ;

/* Settings: the typed columns follow the text value, which is all the program writes. */
CREATE TRIGGER SPR_CONSTS_BIU FOR SPR_CONSTS
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
    NEW.S_VALUE = NEW.CONST_VALUE;
    NEW.D_VALUE = NULL;
    NEW.F_VALUE = NULL;
    /* only the canonical date form dd.mm.yyyy: the server would read other texts, 12,5 say,
       as dates as well */
    IF (TRIM(NEW.CONST_VALUE) SIMILAR TO '[0-9]{2}.[0-9]{2}.[0-9]{4}') THEN
    BEGIN
        NEW.D_VALUE = CAST(TRIM(NEW.CONST_VALUE) AS DATE);
        WHEN ANY DO
            NEW.D_VALUE = NULL;
    END
    BEGIN
        NEW.F_VALUE = CAST(REPLACE(TRIM(NEW.CONST_VALUE), ',', '.') AS DOUBLE PRECISION);
        WHEN ANY DO
            NEW.F_VALUE = NULL;
    END
END^

/* User actions: the day, the moment and the user are the server's. */
CREATE TRIGGER LOG_USER_MONITOR_BI FOR LOG_USER_MONITOR
ACTIVE BEFORE INSERT POSITION 0
AS
DECLARE VARIABLE UID INTEGER;
BEGIN
    IF (NEW.ID_REG IS NULL) THEN
        NEW.ID_REG = GEN_ID(GEN_ID_REG, 1);
    NEW.FDATETIME = CURRENT_TIMESTAMP;
    NEW.FDATE = CAST(NEW.FDATETIME AS DATE);
    EXECUTE PROCEDURE SP_SESSION_USER RETURNING_VALUES NEW.USER_NAME, :UID;
END^

CREATE TRIGGER LOG_USER_MONITOR_BU FOR LOG_USER_MONITOR
ACTIVE BEFORE UPDATE POSITION 0
AS
BEGIN
    NEW.FDATE = OLD.FDATE;
    NEW.FDATETIME = OLD.FDATETIME;
    NEW.USER_NAME = OLD.USER_NAME;
END^

/* Shifts: the start moment and the user who opened the shift. */
CREATE TRIGGER SPR_SMENA_BI FOR SPR_SMENA
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    IF (NEW.ID_SMENA IS NULL) THEN
        NEW.ID_SMENA = GEN_ID(GEN_ID_SMENA, 1);
    NEW.DATETIME_BEG = CURRENT_TIMESTAMP;
    EXECUTE PROCEDURE SP_SESSION_USER RETURNING_VALUES NEW.SOTR_NAME, NEW.ID_SOTR;
END^

CREATE TRIGGER SPR_SMENA_BU FOR SPR_SMENA
ACTIVE BEFORE UPDATE POSITION 0
AS
BEGIN
    NEW.DATETIME_BEG = OLD.DATETIME_BEG;
    NEW.ID_SOTR = OLD.ID_SOTR;
    NEW.SOTR_NAME = OLD.SOTR_NAME;
END^

/* Price lists: the lines go with their header. Header keys are the maximum plus one, so lines
   left behind by a deleted last header would reappear in the next new price list. */
CREATE TRIGGER SPR_PRICE_ZAG_AU FOR SPR_PRICE_ZAG
ACTIVE AFTER UPDATE POSITION 0
AS
BEGIN
    IF (NEW.ID_PRICE <> OLD.ID_PRICE) THEN
        UPDATE SPR_PRICE_CNT SET ID_PRICE = NEW.ID_PRICE WHERE ID_PRICE = OLD.ID_PRICE;
END^

CREATE TRIGGER SPR_PRICE_ZAG_AD FOR SPR_PRICE_ZAG
ACTIVE AFTER DELETE POSITION 0
AS
BEGIN
    DELETE FROM SPR_PRICE_CNT WHERE ID_PRICE = OLD.ID_PRICE;
END^

/* Sales: creation moment and author; a missing flag or sum counts as 0, so the filters on
   IS_DEL = 0 and the debt see every live sale. */
CREATE TRIGGER DOC_EXP_BI FOR DOC_EXP
ACTIVE BEFORE INSERT POSITION 0
AS
DECLARE VARIABLE UID INTEGER;
BEGIN
    IF (NEW.ID_DOC IS NULL) THEN
        NEW.ID_DOC = GEN_ID(GEN_ID_DOC, 1);
    NEW.IS_DEL = COALESCE(NEW.IS_DEL, 0);
    NEW.ID_ZAL = COALESCE(NEW.ID_ZAL, 0);
    NEW.SYMA = COALESCE(NEW.SYMA, 0);
    NEW.SYMA_PLAT = COALESCE(NEW.SYMA_PLAT, 0);
    NEW.DATETIME_CREATE = CURRENT_TIMESTAMP;
    EXECUTE PROCEDURE SP_SESSION_USER RETURNING_VALUES NEW.USER_CREATE, :UID;
END^

CREATE TRIGGER DOC_EXP_BU FOR DOC_EXP
ACTIVE BEFORE UPDATE POSITION 0
AS
BEGIN
    NEW.IS_DEL = COALESCE(NEW.IS_DEL, 0);
    NEW.ID_ZAL = COALESCE(NEW.ID_ZAL, 0);
    NEW.SYMA = COALESCE(NEW.SYMA, 0);
    NEW.SYMA_PLAT = COALESCE(NEW.SYMA_PLAT, 0);
    NEW.DATETIME_CREATE = OLD.DATETIME_CREATE;
    NEW.USER_CREATE = OLD.USER_CREATE;
END^

/* A sale's hall goes to its periods (and to periods stored before their sale): whatever
   writes the sale or the period, a period always carries the hall its sale is in. */
CREATE TRIGGER DOC_EXP_AIU FOR DOC_EXP
ACTIVE AFTER INSERT OR UPDATE POSITION 0
AS
BEGIN
    IF (INSERTING OR NEW.ID_ZAL IS DISTINCT FROM OLD.ID_ZAL
        OR NEW.ID_DOC IS DISTINCT FROM OLD.ID_DOC) THEN
        UPDATE DOC_EXP_TIMES SET ID_ZAL = NEW.ID_ZAL
            WHERE ID_DOC = NEW.ID_DOC AND ID_ZAL IS DISTINCT FROM NEW.ID_ZAL;
END^

CREATE TRIGGER DOC_EXP_TIMES_BIU_ZAL FOR DOC_EXP_TIMES
ACTIVE BEFORE INSERT OR UPDATE POSITION 1
AS
BEGIN
    NEW.ID_ZAL = (SELECT ID_ZAL FROM DOC_EXP WHERE ID_DOC = NEW.ID_DOC);
END^

/* Period sum: price x count x (1 - discount / 100) x clients, with fewer than one client
   counted as one, as the period editor previews it. */
CREATE TRIGGER DOC_EXP_TIMES_BIU FOR DOC_EXP_TIMES
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
DECLARE VARIABLE PEOPLE INTEGER;
BEGIN
    PEOPLE = COALESCE(NEW.CNT_PEOPLE, 0);
    IF (PEOPLE < 1) THEN
        PEOPLE = 1;
    EXECUTE PROCEDURE SP_ROUND_KOP(COALESCE(NEW.ZENA_PRICE, 0) * COALESCE(NEW.CNT_PRICE, 0)
                                   * (100 - COALESCE(NEW.PRC_DISCOUNT, 0)) * PEOPLE)
        RETURNING_VALUES NEW.SYMA;
END^

/* Goods line sum: price x quantity x (1 - discount / 100), as the goods line editor previews it. */
CREATE TRIGGER DOC_EXP_CNT_BIU FOR DOC_EXP_CNT
ACTIVE BEFORE INSERT OR UPDATE POSITION 0
AS
BEGIN
    EXECUTE PROCEDURE SP_ROUND_KOP(COALESCE(NEW.ZENA, 0) * COALESCE(NEW.CNT, 0)
                                   * (100 - COALESCE(NEW.PRC_DISCOUNT, 0)))
        RETURNING_VALUES NEW.SYMA;
END^

/* Payments: who took the money and when; who deleted the payment and when. A return is not
   deleted: the cash journal has no operation that would undo it. */
CREATE TRIGGER DOC_EXP_PLAT_BI FOR DOC_EXP_PLAT
ACTIVE BEFORE INSERT POSITION 0
AS
DECLARE VARIABLE UID INTEGER;
BEGIN
    IF (NEW.VID IS NULL OR NEW.VID NOT IN (1, -1)) THEN
        EXCEPTION EX_BAD_VID;
    NEW.IS_DEL = COALESCE(NEW.IS_DEL, 0);
    NEW.SYMA = COALESCE(NEW.SYMA, 0);
    IF (NEW.VID = -1 AND NEW.IS_DEL <> 0) THEN
        EXCEPTION EX_RETURN_DEL;
    NEW.DATETIME_PAY = CURRENT_TIMESTAMP;
    EXECUTE PROCEDURE SP_SESSION_USER RETURNING_VALUES NEW.USER_PAY, :UID;
    IF (NEW.IS_DEL <> 0) THEN
    BEGIN
        NEW.DATETIME_DEL = NEW.DATETIME_PAY;
        NEW.USER_DEL = NEW.USER_PAY;
    END
    ELSE
    BEGIN
        NEW.DATETIME_DEL = NULL;
        NEW.USER_DEL = NULL;
    END
END^

CREATE TRIGGER DOC_EXP_PLAT_BU FOR DOC_EXP_PLAT
ACTIVE BEFORE UPDATE POSITION 0
AS
DECLARE VARIABLE UID INTEGER;
BEGIN
    IF (NEW.VID IS NULL OR NEW.VID NOT IN (1, -1)) THEN
        EXCEPTION EX_BAD_VID;
    NEW.IS_DEL = COALESCE(NEW.IS_DEL, 0);
    NEW.SYMA = COALESCE(NEW.SYMA, 0);
    IF (NEW.VID = -1 AND NEW.IS_DEL <> 0) THEN
        EXCEPTION EX_RETURN_DEL;
    NEW.DATETIME_PAY = OLD.DATETIME_PAY;
    NEW.USER_PAY = OLD.USER_PAY;
    IF (NEW.IS_DEL = OLD.IS_DEL) THEN
    BEGIN
        NEW.DATETIME_DEL = OLD.DATETIME_DEL;
        NEW.USER_DEL = OLD.USER_DEL;
    END
    ELSE IF (NEW.IS_DEL <> 0) THEN
    BEGIN
        NEW.DATETIME_DEL = CURRENT_TIMESTAMP;
        EXECUTE PROCEDURE SP_SESSION_USER RETURNING_VALUES NEW.USER_DEL, :UID;
    END
    ELSE
    BEGIN
        NEW.DATETIME_DEL = NULL;
        NEW.USER_DEL = NULL;
    END
END^

/* The cash journal of a period must keep the money that moved: payments are marked deleted,
   never removed. */
CREATE TRIGGER DOC_EXP_PLAT_BD FOR DOC_EXP_PLAT
ACTIVE BEFORE DELETE POSITION 0
AS
BEGIN
    EXCEPTION EX_CASH_ROW_DELETE;
END^

/* Movement of a new payment (operation 1) or return (operation -1), and the cancellation
   (operation -2) when the payment arrives already deleted. */
CREATE TRIGGER DOC_EXP_PLAT_AI FOR DOC_EXP_PLAT
ACTIVE AFTER INSERT POSITION 0
AS
DECLARE VARIABLE UNAME VARCHAR(100);
DECLARE VARIABLE UID INTEGER;
BEGIN
    EXECUTE PROCEDURE SP_SESSION_USER RETURNING_VALUES :UNAME, :UID;
    INSERT INTO REG_KASSA_MOVE (FDATE, FDATETIME, VID, ID_OSN, ID_OSN_STR, VID_OPER,
                                SYMA_PUT, SYMA_EXP, ID_KASSA, ID_CLIENT, ID_SOTR, ID_STAT,
                                KOMMENT, USER_NAME, ID_SMENA)
    VALUES (COALESCE(NEW.FDATE, CURRENT_DATE), NEW.DATETIME_PAY, 1, NEW.ID_DOC, NEW.ID_PLAT, NEW.VID,
            IIF(NEW.VID > 0, NEW.SYMA, 0), IIF(NEW.VID < 0, NEW.SYMA, 0), NEW.ID_KASSA, 0, :UID, 0,
            NEW.KOMMENT, NEW.USER_PAY, NEW.ID_SMENA);
    IF (NEW.IS_DEL <> 0) THEN
        INSERT INTO REG_KASSA_MOVE (FDATE, FDATETIME, VID, ID_OSN, ID_OSN_STR, VID_OPER,
                                    SYMA_PUT, SYMA_EXP, ID_KASSA, ID_CLIENT, ID_SOTR, ID_STAT,
                                    KOMMENT, USER_NAME, ID_SMENA)
        VALUES (CURRENT_DATE, NEW.DATETIME_DEL, 1, NEW.ID_DOC, NEW.ID_PLAT, -2,
                0, NEW.SYMA, NEW.ID_KASSA, 0, :UID, 0,
                NEW.KOMMENT, NEW.USER_DEL, GEN_ID(GEN_ID_SMENA, 0));
END^

/* A changed payment: its movement follows the row (a corrected amount, desk, date or shift is a
   correction of the same payment). Marking it deleted adds the cancellation, dated and counted in
   the shift of the moment the money went back; removing the mark takes the cancellation away. */
CREATE TRIGGER DOC_EXP_PLAT_AU FOR DOC_EXP_PLAT
ACTIVE AFTER UPDATE POSITION 0
AS
DECLARE VARIABLE UNAME VARCHAR(100);
DECLARE VARIABLE UID INTEGER;
BEGIN
    UPDATE REG_KASSA_MOVE
       SET ID_OSN = NEW.ID_DOC, ID_OSN_STR = NEW.ID_PLAT, FDATE = COALESCE(NEW.FDATE, FDATE),
           VID_OPER = NEW.VID,
           SYMA_PUT = IIF(NEW.VID > 0, NEW.SYMA, 0), SYMA_EXP = IIF(NEW.VID < 0, NEW.SYMA, 0),
           ID_KASSA = NEW.ID_KASSA, KOMMENT = NEW.KOMMENT, ID_SMENA = NEW.ID_SMENA
     WHERE VID = 1 AND ID_OSN = OLD.ID_DOC AND ID_OSN_STR = OLD.ID_PLAT AND VID_OPER IN (1, -1);

    IF (OLD.IS_DEL = 0 AND NEW.IS_DEL <> 0) THEN
    BEGIN
        EXECUTE PROCEDURE SP_SESSION_USER RETURNING_VALUES :UNAME, :UID;
        INSERT INTO REG_KASSA_MOVE (FDATE, FDATETIME, VID, ID_OSN, ID_OSN_STR, VID_OPER,
                                    SYMA_PUT, SYMA_EXP, ID_KASSA, ID_CLIENT, ID_SOTR, ID_STAT,
                                    KOMMENT, USER_NAME, ID_SMENA)
        VALUES (CURRENT_DATE, NEW.DATETIME_DEL, 1, NEW.ID_DOC, NEW.ID_PLAT, -2,
                0, NEW.SYMA, NEW.ID_KASSA, 0, :UID, 0,
                NEW.KOMMENT, NEW.USER_DEL, GEN_ID(GEN_ID_SMENA, 0));
    END
    ELSE IF (OLD.IS_DEL <> 0 AND NEW.IS_DEL = 0) THEN
        DELETE FROM REG_KASSA_MOVE
         WHERE VID = 1 AND ID_OSN = OLD.ID_DOC AND ID_OSN_STR = OLD.ID_PLAT AND VID_OPER = -2;
    ELSE
        UPDATE REG_KASSA_MOVE
           SET ID_OSN = NEW.ID_DOC, ID_OSN_STR = NEW.ID_PLAT, SYMA_PUT = 0, SYMA_EXP = NEW.SYMA,
               ID_KASSA = NEW.ID_KASSA, KOMMENT = NEW.KOMMENT
         WHERE VID = 1 AND ID_OSN = OLD.ID_DOC AND ID_OSN_STR = OLD.ID_PLAT AND VID_OPER = -2;
END^

/* Cash documents: author and deletion, as for payments. */
CREATE TRIGGER DOC_KASSA_BI FOR DOC_KASSA
ACTIVE BEFORE INSERT POSITION 0
AS
DECLARE VARIABLE UID INTEGER;
BEGIN
    IF (NEW.ID_DOC IS NULL) THEN
        NEW.ID_DOC = GEN_ID(GEN_ID_DOC, 1);
    IF (NEW.VID IS NULL OR NEW.VID NOT IN (1, -1)) THEN
        EXCEPTION EX_BAD_VID;
    NEW.IS_DEL = COALESCE(NEW.IS_DEL, 0);
    NEW.SYMA = COALESCE(NEW.SYMA, 0);
    NEW.CREATE_DATETIME = CURRENT_TIMESTAMP;
    EXECUTE PROCEDURE SP_SESSION_USER RETURNING_VALUES NEW.CREATE_USER, :UID;
    IF (NEW.IS_DEL <> 0) THEN
    BEGIN
        NEW.DEL_DATETIME = NEW.CREATE_DATETIME;
        NEW.DEL_USER = NEW.CREATE_USER;
    END
    ELSE
    BEGIN
        NEW.DEL_DATETIME = NULL;
        NEW.DEL_USER = NULL;
    END
END^

CREATE TRIGGER DOC_KASSA_BU FOR DOC_KASSA
ACTIVE BEFORE UPDATE POSITION 0
AS
DECLARE VARIABLE UID INTEGER;
BEGIN
    IF (NEW.VID IS NULL OR NEW.VID NOT IN (1, -1)) THEN
        EXCEPTION EX_BAD_VID;
    NEW.IS_DEL = COALESCE(NEW.IS_DEL, 0);
    NEW.SYMA = COALESCE(NEW.SYMA, 0);
    NEW.CREATE_DATETIME = OLD.CREATE_DATETIME;
    NEW.CREATE_USER = OLD.CREATE_USER;
    IF (NEW.IS_DEL = OLD.IS_DEL) THEN
    BEGIN
        NEW.DEL_DATETIME = OLD.DEL_DATETIME;
        NEW.DEL_USER = OLD.DEL_USER;
    END
    ELSE IF (NEW.IS_DEL <> 0) THEN
    BEGIN
        NEW.DEL_DATETIME = CURRENT_TIMESTAMP;
        EXECUTE PROCEDURE SP_SESSION_USER RETURNING_VALUES NEW.DEL_USER, :UID;
    END
    ELSE
    BEGIN
        NEW.DEL_DATETIME = NULL;
        NEW.DEL_USER = NULL;
    END
END^

CREATE TRIGGER DOC_KASSA_BD FOR DOC_KASSA
ACTIVE BEFORE DELETE POSITION 0
AS
BEGIN
    EXCEPTION EX_CASH_ROW_DELETE;
END^

/* Movement of a new cash document: money in (operation 3) or out (operation -4), and its
   cancellation (-3 or 4) when it arrives already deleted. */
CREATE TRIGGER DOC_KASSA_AI FOR DOC_KASSA
ACTIVE AFTER INSERT POSITION 0
AS
BEGIN
    INSERT INTO REG_KASSA_MOVE (FDATE, FDATETIME, VID, ID_OSN, ID_OSN_STR, VID_OPER,
                                SYMA_PUT, SYMA_EXP, ID_KASSA, ID_CLIENT, ID_SOTR, ID_STAT,
                                KOMMENT, USER_NAME, ID_SMENA)
    VALUES (COALESCE(NEW.DOCDATE, CURRENT_DATE), NEW.CREATE_DATETIME, 2, NEW.ID_DOC, 0,
            IIF(NEW.VID > 0, 3, -4),
            IIF(NEW.VID > 0, NEW.SYMA, 0), IIF(NEW.VID < 0, NEW.SYMA, 0),
            NEW.ID_KASSA, NEW.ID_PRED, NEW.ID_SOTR, NEW.ID_STAT,
            NEW.KOMMENT, NEW.CREATE_USER, NEW.ID_SMENA);
    IF (NEW.IS_DEL <> 0) THEN
        INSERT INTO REG_KASSA_MOVE (FDATE, FDATETIME, VID, ID_OSN, ID_OSN_STR, VID_OPER,
                                    SYMA_PUT, SYMA_EXP, ID_KASSA, ID_CLIENT, ID_SOTR, ID_STAT,
                                    KOMMENT, USER_NAME, ID_SMENA)
        VALUES (CURRENT_DATE, NEW.DEL_DATETIME, 2, NEW.ID_DOC, 0,
                IIF(NEW.VID > 0, -3, 4),
                IIF(NEW.VID < 0, NEW.SYMA, 0), IIF(NEW.VID > 0, NEW.SYMA, 0),
                NEW.ID_KASSA, NEW.ID_PRED, NEW.ID_SOTR, NEW.ID_STAT,
                NEW.KOMMENT, NEW.DEL_USER, GEN_ID(GEN_ID_SMENA, 0));
END^

/* A changed cash document: its movement follows the row; the deletion mark adds or removes the
   cancellation, as for payments. */
CREATE TRIGGER DOC_KASSA_AU FOR DOC_KASSA
ACTIVE AFTER UPDATE POSITION 0
AS
BEGIN
    UPDATE REG_KASSA_MOVE
       SET ID_OSN = NEW.ID_DOC, FDATE = COALESCE(NEW.DOCDATE, FDATE),
           VID_OPER = IIF(NEW.VID > 0, 3, -4),
           SYMA_PUT = IIF(NEW.VID > 0, NEW.SYMA, 0), SYMA_EXP = IIF(NEW.VID < 0, NEW.SYMA, 0),
           ID_KASSA = NEW.ID_KASSA, ID_CLIENT = NEW.ID_PRED, ID_SOTR = NEW.ID_SOTR,
           ID_STAT = NEW.ID_STAT, KOMMENT = NEW.KOMMENT, ID_SMENA = NEW.ID_SMENA
     WHERE VID = 2 AND ID_OSN = OLD.ID_DOC AND VID_OPER IN (3, -4);

    IF (OLD.IS_DEL = 0 AND NEW.IS_DEL <> 0) THEN
        INSERT INTO REG_KASSA_MOVE (FDATE, FDATETIME, VID, ID_OSN, ID_OSN_STR, VID_OPER,
                                    SYMA_PUT, SYMA_EXP, ID_KASSA, ID_CLIENT, ID_SOTR, ID_STAT,
                                    KOMMENT, USER_NAME, ID_SMENA)
        VALUES (CURRENT_DATE, NEW.DEL_DATETIME, 2, NEW.ID_DOC, 0,
                IIF(NEW.VID > 0, -3, 4),
                IIF(NEW.VID < 0, NEW.SYMA, 0), IIF(NEW.VID > 0, NEW.SYMA, 0),
                NEW.ID_KASSA, NEW.ID_PRED, NEW.ID_SOTR, NEW.ID_STAT,
                NEW.KOMMENT, NEW.DEL_USER, GEN_ID(GEN_ID_SMENA, 0));
    ELSE IF (OLD.IS_DEL <> 0 AND NEW.IS_DEL = 0) THEN
        DELETE FROM REG_KASSA_MOVE WHERE VID = 2 AND ID_OSN = OLD.ID_DOC AND VID_OPER IN (-3, 4);
    ELSE
        UPDATE REG_KASSA_MOVE
           SET ID_OSN = NEW.ID_DOC, VID_OPER = IIF(NEW.VID > 0, -3, 4),
               SYMA_PUT = IIF(NEW.VID < 0, NEW.SYMA, 0), SYMA_EXP = IIF(NEW.VID > 0, NEW.SYMA, 0),
               ID_KASSA = NEW.ID_KASSA, ID_CLIENT = NEW.ID_PRED, ID_SOTR = NEW.ID_SOTR,
               ID_STAT = NEW.ID_STAT, KOMMENT = NEW.KOMMENT
         WHERE VID = 2 AND ID_OSN = OLD.ID_DOC AND VID_OPER IN (-3, 4);
END^

/* Cash movements: key and moment when a writer leaves them out. */
CREATE TRIGGER REG_KASSA_MOVE_BI FOR REG_KASSA_MOVE
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    IF (NEW.ID_REG IS NULL) THEN
        NEW.ID_REG = GEN_ID(GEN_ID_REG, 1);
    IF (NEW.FDATETIME IS NULL) THEN
        NEW.FDATETIME = CURRENT_TIMESTAMP;
    IF (NEW.FDATE IS NULL) THEN
        NEW.FDATE = CAST(NEW.FDATETIME AS DATE);
END^

/* ---------------------------------------------------------------------------------------------
   Links to the reference books: a row that comes to name a reference row (inserted, or its link
   changed) needs it to exist (SP_REF_ procedures). A link that stays as it was is not looked at,
   so rows of older databases that name a deleted row can still be changed. Controllers (ID_EQUIP
   of a hall) are not guarded: deleting one frees its halls instead.
   --------------------------------------------------------------------------------------------- */

CREATE TRIGGER DOC_EXP_REF FOR DOC_EXP
ACTIVE BEFORE INSERT OR UPDATE POSITION 1
AS
BEGIN
    IF (INSERTING OR NEW.ID_ZAL IS DISTINCT FROM OLD.ID_ZAL) THEN
        EXECUTE PROCEDURE SP_REF_ZAL(NEW.ID_ZAL);
END^

CREATE TRIGGER DOC_EXP_TIMES_REF FOR DOC_EXP_TIMES
ACTIVE BEFORE INSERT OR UPDATE POSITION 1
AS
BEGIN
    IF (INSERTING OR NEW.ID_PRICE_ZAG IS DISTINCT FROM OLD.ID_PRICE_ZAG) THEN
        EXECUTE PROCEDURE SP_REF_PRICE(NEW.ID_PRICE_ZAG);
END^

CREATE TRIGGER DOC_EXP_CNT_REF FOR DOC_EXP_CNT
ACTIVE BEFORE INSERT OR UPDATE POSITION 1
AS
BEGIN
    IF (INSERTING OR NEW.ID_TOV IS DISTINCT FROM OLD.ID_TOV) THEN
        EXECUTE PROCEDURE SP_REF_TOV(NEW.ID_TOV);
END^

CREATE TRIGGER DOC_EXP_PLAT_REF FOR DOC_EXP_PLAT
ACTIVE BEFORE INSERT OR UPDATE POSITION 1
AS
BEGIN
    IF (INSERTING OR NEW.ID_KASSA IS DISTINCT FROM OLD.ID_KASSA) THEN
        EXECUTE PROCEDURE SP_REF_KASSA(NEW.ID_KASSA);
END^

CREATE TRIGGER DOC_KASSA_REF FOR DOC_KASSA
ACTIVE BEFORE INSERT OR UPDATE POSITION 1
AS
BEGIN
    IF (INSERTING OR NEW.ID_KASSA IS DISTINCT FROM OLD.ID_KASSA) THEN
        EXECUTE PROCEDURE SP_REF_KASSA(NEW.ID_KASSA);
    IF (INSERTING OR NEW.ID_STAT IS DISTINCT FROM OLD.ID_STAT) THEN
        EXECUTE PROCEDURE SP_REF_STAT(NEW.ID_STAT);
    IF (INSERTING OR NEW.ID_PRED IS DISTINCT FROM OLD.ID_PRED) THEN
        EXECUTE PROCEDURE SP_REF_PRED(NEW.ID_PRED);
END^

CREATE TRIGGER SPR_PRICE_CNT_REF FOR SPR_PRICE_CNT
ACTIVE BEFORE INSERT OR UPDATE POSITION 1
AS
BEGIN
    IF (INSERTING OR NEW.ID_PRICE IS DISTINCT FROM OLD.ID_PRICE) THEN
        EXECUTE PROCEDURE SP_REF_PRICE(NEW.ID_PRICE);
    IF (INSERTING OR NEW.ID_NUMBER IS DISTINCT FROM OLD.ID_NUMBER) THEN
        EXECUTE PROCEDURE SP_REF_ZAL(NEW.ID_NUMBER);
    IF (INSERTING OR NEW.ID_TOV IS DISTINCT FROM OLD.ID_TOV) THEN
        EXECUTE PROCEDURE SP_REF_TOV(NEW.ID_TOV);
END^

/* The parent of a hall or of a goods item, and an item's penalty item; a row naming itself has
   nothing else to lock. */
CREATE TRIGGER SPR_ZAL_REF FOR SPR_ZAL
ACTIVE BEFORE INSERT OR UPDATE POSITION 1
AS
BEGIN
    IF ((INSERTING OR NEW.ID_UPPER IS DISTINCT FROM OLD.ID_UPPER)
        AND NEW.ID_UPPER IS DISTINCT FROM NEW.ID_ZAL) THEN
        EXECUTE PROCEDURE SP_REF_ZAL(NEW.ID_UPPER);
END^

CREATE TRIGGER SPR_TOV_REF FOR SPR_TOV
ACTIVE BEFORE INSERT OR UPDATE POSITION 1
AS
BEGIN
    IF ((INSERTING OR NEW.ID_UPPER IS DISTINCT FROM OLD.ID_UPPER)
        AND NEW.ID_UPPER IS DISTINCT FROM NEW.ID_TOV) THEN
        EXECUTE PROCEDURE SP_REF_TOV(NEW.ID_UPPER);
    IF ((INSERTING OR NEW.USE_ID_TOV_SHTRAF IS DISTINCT FROM OLD.USE_ID_TOV_SHTRAF)
        AND NEW.USE_ID_TOV_SHTRAF IS DISTINCT FROM NEW.ID_TOV) THEN
        EXECUTE PROCEDURE SP_REF_TOV(NEW.USE_ID_TOV_SHTRAF);
END^

/* ---------------------------------------------------------------------------------------------
   The tables of keys follow the reference tables: a new (or re-keyed) row's key is added before
   the row is written, so that a hall may name itself as its parent; a deleted (or re-keyed)
   row's key goes after it, which the foreign keys refuse while a row names it, so the delete is
   refused too. The keys of users and tariff lines stay for good.
   --------------------------------------------------------------------------------------------- */

CREATE TRIGGER SPR_ZAL_KEYS FOR SPR_ZAL
ACTIVE BEFORE INSERT OR UPDATE POSITION 2
AS
BEGIN
    IF (NOT EXISTS (SELECT 1 FROM KEYS_ZAL WHERE ID_ZAL = NEW.ID_ZAL)) THEN
        INSERT INTO KEYS_ZAL (ID_ZAL) VALUES (NEW.ID_ZAL);
END^

CREATE TRIGGER SPR_ZAL_KEYS_GONE FOR SPR_ZAL
ACTIVE AFTER UPDATE OR DELETE POSITION 2
AS
BEGIN
    IF (DELETING OR NEW.ID_ZAL IS DISTINCT FROM OLD.ID_ZAL) THEN
        DELETE FROM KEYS_ZAL WHERE ID_ZAL = OLD.ID_ZAL;
END^

CREATE TRIGGER SPR_TOV_KEYS FOR SPR_TOV
ACTIVE BEFORE INSERT OR UPDATE POSITION 2
AS
BEGIN
    IF (NOT EXISTS (SELECT 1 FROM KEYS_TOV WHERE ID_TOV = NEW.ID_TOV)) THEN
        INSERT INTO KEYS_TOV (ID_TOV) VALUES (NEW.ID_TOV);
END^

CREATE TRIGGER SPR_TOV_KEYS_GONE FOR SPR_TOV
ACTIVE AFTER UPDATE OR DELETE POSITION 2
AS
BEGIN
    IF (DELETING OR NEW.ID_TOV IS DISTINCT FROM OLD.ID_TOV) THEN
        DELETE FROM KEYS_TOV WHERE ID_TOV = OLD.ID_TOV;
END^

CREATE TRIGGER SPR_PRICE_ZAG_KEYS FOR SPR_PRICE_ZAG
ACTIVE BEFORE INSERT OR UPDATE POSITION 2
AS
BEGIN
    IF (NOT EXISTS (SELECT 1 FROM KEYS_PRICE WHERE ID_PRICE = NEW.ID_PRICE)) THEN
        INSERT INTO KEYS_PRICE (ID_PRICE) VALUES (NEW.ID_PRICE);
END^

/* After the lines have gone with their header (SPR_PRICE_ZAG_AD). */
CREATE TRIGGER SPR_PRICE_ZAG_KEYS_GONE FOR SPR_PRICE_ZAG
ACTIVE AFTER UPDATE OR DELETE POSITION 2
AS
BEGIN
    IF (DELETING OR NEW.ID_PRICE IS DISTINCT FROM OLD.ID_PRICE) THEN
        DELETE FROM KEYS_PRICE WHERE ID_PRICE = OLD.ID_PRICE;
END^

CREATE TRIGGER SPR_KASSA_KEYS FOR SPR_KASSA
ACTIVE BEFORE INSERT OR UPDATE POSITION 2
AS
BEGIN
    IF (NOT EXISTS (SELECT 1 FROM KEYS_KASSA WHERE ID_KASSA = NEW.ID_KASSA)) THEN
        INSERT INTO KEYS_KASSA (ID_KASSA) VALUES (NEW.ID_KASSA);
END^

CREATE TRIGGER SPR_KASSA_KEYS_GONE FOR SPR_KASSA
ACTIVE AFTER UPDATE OR DELETE POSITION 2
AS
BEGIN
    IF (DELETING OR NEW.ID_KASSA IS DISTINCT FROM OLD.ID_KASSA) THEN
        DELETE FROM KEYS_KASSA WHERE ID_KASSA = OLD.ID_KASSA;
END^

CREATE TRIGGER SPR_STAT_KEYS FOR SPR_STAT
ACTIVE BEFORE INSERT OR UPDATE POSITION 2
AS
BEGIN
    IF (NOT EXISTS (SELECT 1 FROM KEYS_STAT WHERE ID_STAT = NEW.ID_STAT)) THEN
        INSERT INTO KEYS_STAT (ID_STAT) VALUES (NEW.ID_STAT);
END^

CREATE TRIGGER SPR_STAT_KEYS_GONE FOR SPR_STAT
ACTIVE AFTER UPDATE OR DELETE POSITION 2
AS
BEGIN
    IF (DELETING OR NEW.ID_STAT IS DISTINCT FROM OLD.ID_STAT) THEN
        DELETE FROM KEYS_STAT WHERE ID_STAT = OLD.ID_STAT;
END^

CREATE TRIGGER SPR_PRED_KEYS FOR SPR_PRED
ACTIVE BEFORE INSERT OR UPDATE POSITION 2
AS
BEGIN
    IF (NOT EXISTS (SELECT 1 FROM KEYS_PRED WHERE ID_PRED = NEW.ID_PRED)) THEN
        INSERT INTO KEYS_PRED (ID_PRED) VALUES (NEW.ID_PRED);
END^

CREATE TRIGGER SPR_PRED_KEYS_GONE FOR SPR_PRED
ACTIVE AFTER UPDATE OR DELETE POSITION 2
AS
BEGIN
    IF (DELETING OR NEW.ID_PRED IS DISTINCT FROM OLD.ID_PRED) THEN
        DELETE FROM KEYS_PRED WHERE ID_PRED = OLD.ID_PRED;
END^

CREATE TRIGGER SPR_PRICE_CNT_KEYS FOR SPR_PRICE_CNT
ACTIVE BEFORE INSERT OR UPDATE POSITION 2
AS
BEGIN
    IF (NOT EXISTS (SELECT 1 FROM KEYS_PRICE_CNT
                    WHERE ID_PRICE = NEW.ID_PRICE AND ID_STR = NEW.ID_STR)) THEN
        INSERT INTO KEYS_PRICE_CNT (ID_PRICE, ID_STR) VALUES (NEW.ID_PRICE, NEW.ID_STR);
END^

CREATE TRIGGER SPR_SOTR_KEYS FOR SPR_SOTR
ACTIVE BEFORE INSERT OR UPDATE POSITION 2
AS
BEGIN
    IF (NOT EXISTS (SELECT 1 FROM KEYS_SOTR WHERE ID_SOTR = NEW.ID_SOTR)) THEN
        INSERT INTO KEYS_SOTR (ID_SOTR) VALUES (NEW.ID_SOTR);
END^

/* What the structure upgrade runs once the structure is in place and before the foreign keys it
   adds are made (and this script once, below): the tables of keys take every key that a
   reference row has or any stored row names, and 0, so that an older database whose rows name
   deleted reference rows takes the foreign keys, loses nothing, and never hands such a key to a
   new row. Running it again adds only what is missing. */
CREATE PROCEDURE SP_UPGRADE_DATA
AS
BEGIN
    INSERT INTO KEYS_ZAL (ID_ZAL)
        SELECT K FROM (SELECT 0 AS K FROM RDB$DATABASE
                       UNION SELECT ID_ZAL FROM SPR_ZAL
                       UNION SELECT ID_UPPER FROM SPR_ZAL
                       UNION SELECT ID_ZAL FROM DOC_EXP
                       UNION SELECT ID_ZAL FROM DOC_EXP_TIMES
                       UNION SELECT ID_NUMBER FROM SPR_PRICE_CNT) U
        WHERE K IS NOT NULL AND NOT EXISTS (SELECT 1 FROM KEYS_ZAL X WHERE X.ID_ZAL = U.K);
    INSERT INTO KEYS_TOV (ID_TOV)
        SELECT K FROM (SELECT 0 AS K FROM RDB$DATABASE
                       UNION SELECT ID_TOV FROM SPR_TOV
                       UNION SELECT ID_UPPER FROM SPR_TOV
                       UNION SELECT USE_ID_TOV_SHTRAF FROM SPR_TOV
                       UNION SELECT ID_TOV FROM DOC_EXP_CNT
                       UNION SELECT ID_TOV FROM SPR_PRICE_CNT) U
        WHERE K IS NOT NULL AND NOT EXISTS (SELECT 1 FROM KEYS_TOV X WHERE X.ID_TOV = U.K);
    INSERT INTO KEYS_PRICE (ID_PRICE)
        SELECT K FROM (SELECT 0 AS K FROM RDB$DATABASE
                       UNION SELECT ID_PRICE FROM SPR_PRICE_ZAG
                       UNION SELECT ID_PRICE FROM SPR_PRICE_CNT
                       UNION SELECT ID_PRICE_ZAG FROM DOC_EXP_TIMES) U
        WHERE K IS NOT NULL AND NOT EXISTS (SELECT 1 FROM KEYS_PRICE X WHERE X.ID_PRICE = U.K);
    INSERT INTO KEYS_PRICE_CNT (ID_PRICE, ID_STR)
        SELECT P, S FROM (SELECT ID_PRICE AS P, ID_STR AS S FROM SPR_PRICE_CNT
                          UNION SELECT ID_PRICE_ZAG, ID_PRICE_CNT FROM DOC_EXP_TIMES) U
        WHERE P IS NOT NULL AND S IS NOT NULL
          AND NOT EXISTS (SELECT 1 FROM KEYS_PRICE_CNT X WHERE X.ID_PRICE = U.P AND X.ID_STR = U.S);
    INSERT INTO KEYS_KASSA (ID_KASSA)
        SELECT K FROM (SELECT 0 AS K FROM RDB$DATABASE
                       UNION SELECT ID_KASSA FROM SPR_KASSA
                       UNION SELECT ID_KASSA FROM DOC_EXP_PLAT
                       UNION SELECT ID_KASSA FROM DOC_KASSA
                       UNION SELECT ID_KASSA FROM REG_KASSA_MOVE) U
        WHERE K IS NOT NULL AND NOT EXISTS (SELECT 1 FROM KEYS_KASSA X WHERE X.ID_KASSA = U.K);
    INSERT INTO KEYS_STAT (ID_STAT)
        SELECT K FROM (SELECT 0 AS K FROM RDB$DATABASE
                       UNION SELECT ID_STAT FROM SPR_STAT
                       UNION SELECT ID_STAT FROM DOC_KASSA
                       UNION SELECT ID_STAT FROM REG_KASSA_MOVE) U
        WHERE K IS NOT NULL AND NOT EXISTS (SELECT 1 FROM KEYS_STAT X WHERE X.ID_STAT = U.K);
    INSERT INTO KEYS_PRED (ID_PRED)
        SELECT K FROM (SELECT 0 AS K FROM RDB$DATABASE
                       UNION SELECT ID_PRED FROM SPR_PRED
                       UNION SELECT ID_PRED FROM DOC_KASSA
                       UNION SELECT ID_CLIENT FROM REG_KASSA_MOVE) U
        WHERE K IS NOT NULL AND NOT EXISTS (SELECT 1 FROM KEYS_PRED X WHERE X.ID_PRED = U.K);
    INSERT INTO KEYS_SOTR (ID_SOTR)
        SELECT K FROM (SELECT 0 AS K FROM RDB$DATABASE
                       UNION SELECT ID_SOTR FROM SPR_SOTR
                       UNION SELECT ID_SOTR FROM DOC_KASSA
                       UNION SELECT ID_SOTR FROM SPR_SMENA
                       UNION SELECT ID_SOTR FROM REG_KASSA_MOVE) U
        WHERE K IS NOT NULL AND NOT EXISTS (SELECT 1 FROM KEYS_SOTR X WHERE X.ID_SOTR = U.K);
END^

SET TERM ; ^

COMMIT WORK;

/* The database's own identity (SYS_BASA). */
INSERT INTO SYS_BASA (ID_ROW, ID_BASA) VALUES (1, LOWER(REPLACE(UUID_TO_CHAR(GEN_UUID()), '-', '')));

EXECUTE PROCEDURE SP_UPGRADE_DATA;

COMMIT WORK;

/* The structure version: that of program 1.0.0.3. It must equal the program version, so that a
   database created by the program matches it; raise it with every new program version (a test
   compares it with the build). */
SET GENERATOR GEN_VER TO 1000003;

COMMIT WORK;
