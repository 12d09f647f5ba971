/* The grammar of the expression language. Only the automaton is taken from
   bison (--xml); the rule actions are a switch on the rule numbers in
   sql/parse/qexpryacc_actions.cpp, so the rules below must keep their order: rule n
   here is case n there. Precedence levels follow the token numbers; UMINUS
   is a pseudo-token that only gives unary "-" and "+" their level. */
%define lr.default-reduction consistent
%start e_expr

%token IDENT 257 UINTNUM 258 SINTNUM 259 REALNUM 260 STRLIT 261
%token COMMA 262 "," LPAREN 263 "(" RPAREN 264 ")" DOT 265 "." COLON 266 ":"
%token OR 267 XOR 268 AND 269
%token EQ 270 "=" NEQ 271 "<>" GT 272 ">" LT 273 "<" GE 274 ">=" LE 275 "<="
%token BETWEEN 276 IN 277 LIKE 278
%token PLUS 279 "+" MINUS 280 "-" SLASH 281 "/" DIV 282 STAR 283 "*"
%token MOD 284 SHL 285 SHR 286 UMINUS 287 CARET 288 "^" NOT 289
%token ERRCHAR 290 COMMENT 291 BLANK 292 TAB 293 NEWLINE 294
%token TRUE 295 FALSE 296 STRING 297 FLOAT 298 INTEGER 299 BOOLEAN 300
%token CASE 301 WHEN 302 THEN 303 ELSE 304 END 305 IF 306 CAST 307 AS 308 ESCAPE 309

%left OR XOR AND
%left "=" "<>" ">" "<" ">=" "<=" BETWEEN IN LIKE
%left "+" "-"
%left "/" DIV "*" MOD SHL SHR
%left UMINUS
%right "^"
%left NOT

%%

/* 1-11 */
e_expr: e_literal ;
e_expr: e_name e_args ;
e_expr: CAST "(" e_expr AS STRING ")" ;
e_expr: FLOAT e_args ;
e_expr: CAST "(" e_expr AS FLOAT ")" ;
e_expr: INTEGER e_args ;
e_expr: CAST "(" e_expr AS INTEGER ")" ;
e_expr: BOOLEAN e_args ;
e_expr: CAST "(" e_expr AS BOOLEAN ")" ;
e_expr: IF e_args ;
e_expr: e_case ;
/* 12-17 */
e_expr: e_expr BETWEEN e_literal AND e_literal ;
e_expr: e_expr NOT BETWEEN e_literal AND e_literal ;
e_expr: e_expr IN e_args ;
e_expr: e_expr NOT IN e_args ;
e_expr: e_expr LIKE e_literal e_escape ;
e_expr: e_expr NOT LIKE e_literal e_escape ;
/* 18-20 */
e_expr: "-" e_expr %prec UMINUS ;
e_expr: "+" e_expr %prec UMINUS ;
e_expr: NOT e_expr ;
/* 21-29 */
e_expr: e_expr "+" e_expr ;
e_expr: e_expr "-" e_expr ;
e_expr: e_expr "*" e_expr ;
e_expr: e_expr "/" e_expr ;
e_expr: e_expr DIV e_expr ;
e_expr: e_expr "^" e_expr ;
e_expr: e_expr MOD e_expr ;
e_expr: e_expr SHL e_expr ;
e_expr: e_expr SHR e_expr ;
/* 30-35 */
e_expr: e_expr ">=" e_expr ;
e_expr: e_expr "<=" e_expr ;
e_expr: e_expr ">" e_expr ;
e_expr: e_expr "<" e_expr ;
e_expr: e_expr "=" e_expr ;
e_expr: e_expr "<>" e_expr ;
/* 36-39 */
e_expr: e_expr AND e_expr ;
e_expr: e_expr OR e_expr ;
e_expr: e_expr XOR e_expr ;
e_expr: "(" e_expr ")" ;
/* 40-45 */
e_args: %empty ;
e_args: e_open ")" ;
e_args: e_open e_arglist ")" ;
e_open: "(" ;
e_arglist: e_expr ;
e_arglist: e_arglist "," e_expr ;
/* 46-51 */
e_case: CASE e_whens e_else END ;
e_whens: e_when ;
e_whens: e_whens e_when ;
e_when: WHEN e_expr THEN e_expr ;
e_else: %empty ;
e_else: ELSE e_expr ;
/* 52-53 */
e_name: IDENT ;
e_name: IDENT "." IDENT ;
/* 54-60 */
e_literal: UINTNUM ;
e_literal: SINTNUM ;
e_literal: REALNUM ;
e_literal: STRLIT ;
e_literal: TRUE ;
e_literal: FALSE ;
e_literal: ":" IDENT ;
/* 61-62 */
e_escape: %empty ;
e_escape: ESCAPE STRLIT ;
