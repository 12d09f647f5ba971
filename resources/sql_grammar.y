/* The SQL grammar. Only the automaton is taken from bison (--xml); the rule
   actions are a switch on the rule numbers in sql/qdparser_actions.cpp, so
   the rules below must keep their order: rule n here is case n there. */
%define lr.default-reduction consistent
%start statement

%token IDENT 257 INTNUM 258 NUMBER 259 STRING 260
%token COMMA 261 "," LPAREN 262 "(" RPAREN 263 ")" LBRACKET 264 "[" RBRACKET 265 "]"
%token DOT 266 "." SEMICOLON 267 ";" COLON 268 ":"
%token OR 269 AND 270
%token EQ 271 "=" NEQ 272 "<>" GT 273 ">" LT 274 "<" GE 275 ">=" LE 276 "<="
%token BETWEEN 277 IN 278 LIKE 279
%token PLUS 280 "+" MINUS 281 "-" SLASH 282 "/" STAR 283 "*"
%token MOD 284 DIV 285 SHL 286 SHR 287 UMINUS 288 CARET 289 "^" NOT 290
%token ERRCHAR 291 COMMENT 292 BLANK 293 TAB 294 NEWLINE 295
%token TRUE 296 FALSE 297 SELECT 298 DISTINCT 299 FROM 300 WHERE 301 ORDER 302 BY 303
%token ASC 304 DESC 305 AS 306 INNER 307 OUTER 308 FULL 309 JOIN 310 ON 311 GROUP 312
%token HAVING 313 ANY 314 ALL 315 SUM 316 AVG 317 COUNT 318 MIN 319 MAX 320 STDEV 321
%token LEFT 322 RIGHT 323 LEADING 324 TRAILING 325 BOTH 326 TRIM 327 EXTRACT 328
%token YEAR 329 MONTH 330 DAY 331 HOUR 332 MINUTE 333 SECOND 334 FOR 335 SUBSTRING 336
%token DELETE 337 UPDATE 338 INSERT 339 INTO 340 VALUES 341 SET 342 CAST 343 CHAR 344
%token INTEGER 345 BOOLEAN 346 DATE 347 TIME 348 DATETIME 349 FLOAT 350 ESCAPE 351
%token CREATE 352 TABLE 353 SMALLINT 354 MONEY 355 AUTOINC 356 PRIMARY 357 KEY 358
%token BLOB 359 INDEX 360 UNIQUE 361 DROP 362 TRANSFORM 363 PIVOT 364 UNION 365
%token WITH 366 IS 367 NULL 368 ALTER 369 COLUMN 370 ADD 371 APPEND 372 CASE 373
%token WHEN 374 THEN 375 ELSE 376 END 377 PACK 378 ZAP 379 REINDEX 380 RANGE 381
%token USING 382 FIELDS 383 TO 384 TOP 385

%left OR
%left AND
%left "=" "<>" ">" "<" ">=" "<=" BETWEEN IN LIKE
%left "+" "-"
%left "/" "*" MOD DIV SHL SHR
%left UMINUS
%left "^"
%left NOT

%%

/* 1-14 */
statement: select_stmt ;
statement: transform_stmt ;
statement: union_stmt ;
statement: update_stmt ;
statement: delete_stmt ;
statement: insert_stmt ;
statement: create_table_stmt ;
statement: alter_table_stmt ;
statement: create_index_stmt ;
statement: drop_table_stmt ;
statement: drop_index_stmt ;
statement: pack_stmt ;
statement: zap_stmt ;
statement: reindex_stmt ;
/* 15-18 */
select_stmt: select_head from_clause where_clause range_clause group_clause order_clause into_clause end_opt ;
union_stmt: select_stmt UNION union_select end_opt ;
into_clause: %empty ;
into_clause: INTO IDENT FOR APPEND ;
/* 19-35 */
select_head: select_kw "*" ;
select_head: select_kw column_list ;
select_kw: top_before SELECT top_after ;
select_kw: top_before SELECT top_after DISTINCT ;
top_after: %empty ;
top_after: TOP INTNUM ;
top_before: %empty ;
top_before: TOP INTNUM ;
column_list: column ;
column_list: column_list "," column ;
column: sel_expr alias_opt ;
column: IDENT "." "*" ;
column: CAST "(" sel_expr AS cast_type ")" alias_opt ;
alias_opt: %empty ;
alias_opt: as_opt IDENT ;
as_opt: %empty ;
as_opt: AS ;
/* 36-63 */
sel_expr: field_ref ;
sel_expr: constant ;
sel_expr: func_call ;
sel_expr: trim_expr ;
sel_expr: extract_expr ;
sel_expr: substring_expr ;
sel_expr: case_expr ;
sel_expr: subquery ;
sel_expr: sel_expr "+" sel_expr ;
sel_expr: sel_expr "-" sel_expr ;
sel_expr: sel_expr "*" sel_expr ;
sel_expr: sel_expr "/" sel_expr ;
sel_expr: sel_expr "^" sel_expr ;
sel_expr: sel_expr MOD sel_expr ;
sel_expr: sel_expr DIV sel_expr ;
sel_expr: sel_expr SHL sel_expr ;
sel_expr: sel_expr SHR sel_expr ;
sel_expr: sel_expr ">" sel_expr ;
sel_expr: sel_expr "<" sel_expr ;
sel_expr: sel_expr "<>" sel_expr ;
sel_expr: sel_expr ">=" sel_expr ;
sel_expr: sel_expr "<=" sel_expr ;
sel_expr: sel_expr "=" sel_expr ;
sel_expr: sel_expr AND sel_expr ;
sel_expr: sel_expr OR sel_expr ;
sel_expr: "-" sel_expr %prec UMINUS ;
sel_expr: "+" sel_expr %prec UMINUS ;
sel_expr: "(" sel_expr ")" ;
/* 64-72 */
sel_expr: SUM "(" distinct_opt sel_expr ")" ;
sel_expr: MIN "(" distinct_opt sel_expr ")" ;
sel_expr: MAX "(" distinct_opt sel_expr ")" ;
sel_expr: AVG "(" distinct_opt sel_expr ")" ;
sel_expr: STDEV "(" distinct_opt sel_expr ")" ;
sel_expr: COUNT "(" "*" ")" ;
sel_expr: COUNT "(" distinct_opt sel_expr ")" ;
distinct_opt: %empty ;
distinct_opt: DISTINCT ;
/* 73-92 */
func_call: IDENT "(" ")" ;
func_call: IDENT "(" func_args ")" ;
func_args: "*" ;
func_args: sel_expr_list ;
sel_expr_list: sel_expr ;
sel_expr_list: sel_expr_list "," sel_expr ;
trim_expr: TRIM "(" trim_position STRING FROM cond ")" ;
trim_position: LEADING ;
trim_position: TRAILING ;
trim_position: BOTH ;
extract_expr: EXTRACT "(" extract_part FROM cond ")" ;
extract_part: YEAR ;
extract_part: MONTH ;
extract_part: DAY ;
extract_part: HOUR ;
extract_part: MINUTE ;
extract_part: SECOND ;
substring_expr: SUBSTRING "(" cond FROM INTNUM for_opt ")" ;
for_opt: %empty ;
for_opt: FOR INTNUM ;
/* 93-100 */
cast_type: CHAR "(" INTNUM ")" ;
cast_type: INTEGER ;
cast_type: BOOLEAN ;
cast_type: DATE ;
cast_type: TIME ;
cast_type: DATETIME ;
cast_type: FLOAT ;
cast_type: MONEY ;
/* 101-116 */
case_expr: case_kw when_list else_opt END ;
case_kw: CASE ;
when_list: when_clause ;
when_list: when_list when_clause ;
when_clause: WHEN sel_expr THEN case_value ;
else_opt: %empty ;
else_opt: ELSE case_value ;
case_value: INTNUM ;
case_value: NUMBER ;
case_value: STRING ;
case_value: TRUE ;
case_value: FALSE ;
field_ref: IDENT ;
field_ref: qualified_field ;
qualified_field: IDENT "." IDENT ;
param: ":" IDENT ;
/* 117-138 */
from_clause: FROM table_list ;
from_clause: FROM table_ref join_list ;
table_list: table_ref ;
table_list: table_list "," table_ref ;
table_ref: IDENT ;
table_ref: IDENT IDENT ;
table_ref: STRING ;
table_ref: STRING IDENT ;
table_ref: subquery IDENT ;
join_list: join ;
join_list: join_list join ;
join: join_kind table_ref ON join_cond ;
join_kind: JOIN ;
join_kind: INNER JOIN ;
join_kind: LEFT INNER JOIN ;
join_kind: LEFT JOIN ;
join_kind: OUTER JOIN ;
join_kind: LEFT OUTER JOIN ;
join_kind: RIGHT INNER JOIN ;
join_kind: RIGHT JOIN ;
join_kind: RIGHT OUTER JOIN ;
join_kind: FULL OUTER JOIN ;
/* 139-165 */
join_cond: join_left "=" join_right ;
join_cond: join_left "<>" join_right ;
join_cond: join_left ">=" join_right ;
join_cond: join_left "<=" join_right ;
join_cond: join_left ">" join_right ;
join_cond: join_left "<" join_right ;
join_cond: "(" join_cond ")" ;
join_cond: join_cond AND join_cond ;
join_cond: join_cond OR join_cond ;
join_cond: join_cond "+" join_cond ;
join_cond: join_cond "-" join_cond ;
join_cond: join_cond "*" join_cond ;
join_cond: join_cond "/" join_cond ;
join_cond: "-" join_cond %prec UMINUS ;
join_cond: "+" join_cond %prec UMINUS ;
join_cond: join_cond NOT LIKE STRING escape_opt ;
join_cond: join_cond LIKE STRING escape_opt ;
join_cond: join_cond in_op "(" const_list ")" ;
join_cond: join_cond BETWEEN constant AND constant ;
join_cond: IDENT "(" ")" ;
join_cond: IDENT "(" cond_list ")" ;
join_cond: LEFT "(" cond_list ")" ;
join_cond: RIGHT "(" cond_list ")" ;
join_left: IDENT "." IDENT ;
join_left: IDENT ;
join_right: IDENT "." IDENT ;
join_right: IDENT ;
/* 166-209 */
cond: field_ref ;
cond: constant ;
cond: trim_expr ;
cond: extract_expr ;
cond: substring_expr ;
cond: null_test ;
cond: IDENT "(" ")" ;
cond: IDENT "(" cond_list ")" ;
cond: LEFT "(" cond_list ")" ;
cond: RIGHT "(" cond_list ")" ;
cond: cond BETWEEN field_ref AND field_ref ;
cond: cond BETWEEN constant AND constant ;
cond: cond in_op "(" const_list ")" ;
cond: cond in_op subquery_ref ;
cond: cond LIKE STRING escape_opt ;
cond: cond NOT LIKE STRING escape_opt ;
cond: "-" cond %prec UMINUS ;
cond: "+" cond %prec UMINUS ;
cond: cond "+" cond ;
cond: cond "-" cond ;
cond: cond "*" cond ;
cond: cond "/" cond ;
cond: cond "^" cond ;
cond: cond MOD cond ;
cond: cond DIV cond ;
cond: cond SHL cond ;
cond: cond SHR cond ;
cond: cond "=" cond ;
cond: cond ">=" cond ;
cond: cond "<=" cond ;
cond: cond ">" cond ;
cond: cond "<" cond ;
cond: cond "<>" cond ;
cond: cond AND cond ;
cond: cond OR cond ;
cond: NOT cond ;
cond: "(" cond ")" ;
cond: subquery_ref ;
null_test: field_ref IS NULL ;
null_test: field_ref IS NOT NULL ;
in_op: IN ;
in_op: NOT IN ;
const_list: constant ;
const_list: const_list "," constant ;
/* 210-219 */
constant: INTNUM ;
constant: NUMBER ;
constant: STRING ;
constant: TRUE ;
constant: FALSE ;
constant: param ;
cond_list: cond ;
cond_list: cond_list "," cond ;
where_clause: %empty ;
where_clause: WHERE cond ;
/* 220-231 */
range_clause: %empty ;
range_clause: SET RANGE FOR FIELDS range_fields FROM range_from TO range_to USING INDEX STRING ;
range_fields: STRING ;
range_fields: range_fields "," STRING ;
range_from: range_value ;
range_from: range_from "," range_value ;
range_to: range_value ;
range_to: range_to "," range_value ;
range_value: STRING ;
range_value: INTNUM ;
range_value: NUMBER ;
range_value: param ;
/* 232-249 */
subquery_ref: subquery ;
subquery_ref: ANY subquery ;
subquery_ref: ALL subquery ;
subquery: "(" sub_select subquery_end ;
subquery: "(" sub_select UNION union_select subquery_end ;
sub_select: sub_head from_clause where_clause range_clause group_clause order_clause ;
sub_head: sub_kw "*" ;
sub_head: sub_kw column_list ;
sub_kw: sub_start ;
sub_kw: sub_start DISTINCT ;
sub_start: sub_top_before SELECT sub_top_after ;
sub_top_before: %empty ;
sub_top_before: TOP INTNUM ;
sub_top_after: %empty ;
sub_top_after: TOP INTNUM ;
subquery_end: ")" ;
escape_opt: %empty ;
escape_opt: ESCAPE STRING ;
/* 250-267 */
group_clause: %empty ;
group_clause: GROUP BY group_list having_opt ;
group_list: group_item ;
group_list: group_list "," group_item ;
group_item: IDENT ;
group_item: qualified_field ;
group_item: INTNUM ;
having_opt: %empty ;
having_opt: HAVING sel_expr ;
order_clause: %empty ;
order_clause: ORDER BY order_list ;
order_list: order_item ;
order_list: order_list "," order_item ;
order_item: group_item ;
order_item: group_item ASC ;
order_item: group_item DESC ;
end_opt: %empty ;
end_opt: ";" ;
/* 268-292 */
update_stmt: UPDATE table_ref SET assignment_list where_clause end_opt ;
update_stmt: UPDATE table_ref SET assignment_list "=" subquery end_opt ;
assignment_list: assignment ;
assignment_list: assignment_list "," assignment ;
assignment: IDENT "=" cond ;
assignment: IDENT "=" NULL ;
delete_stmt: DELETE FROM table_ref where_clause end_opt ;
insert_stmt: insert_list end_opt ;
insert_list: insert_one ;
insert_list: insert_list insert_one ;
insert_one: INSERT INTO insert_table insert_columns values_opt insert_source ;
values_opt: %empty ;
values_opt: VALUES ;
insert_table: IDENT ;
insert_table: STRING ;
insert_columns: "(" insert_column_list ")" ;
insert_columns: "(" "*" ")" ;
insert_column_list: IDENT ;
insert_column_list: insert_column_list "," IDENT ;
insert_source: "(" value_list ")" ;
insert_source: subquery ;
value_list: value ;
value_list: value_list "," value ;
value: NULL ;
value: cond ;
/* 293-335 */
alter_table_stmt: alter_list end_opt ;
alter_list: alter_one ;
alter_list: alter_list alter_one ;
alter_one: ALTER TABLE STRING alter_items ;
alter_items: alter_item ;
alter_items: alter_items "," alter_item ;
alter_item: ADD column_opt IDENT field_type ;
alter_item: DROP column_opt IDENT ;
column_opt: %empty ;
column_opt: COLUMN ;
create_table_stmt: create_list end_opt ;
create_list: create_one ;
create_list: create_list create_one ;
create_one: CREATE TABLE STRING "(" field_defs primary_key_opt ")" ;
field_type: CHAR "(" INTNUM ")" ;
field_type: INTEGER ;
field_type: SMALLINT ;
field_type: BOOLEAN ;
field_type: DATE ;
field_type: TIME ;
field_type: DATETIME ;
field_type: MONEY ;
field_type: FLOAT ;
field_type: FLOAT "(" INTNUM ")" ;
field_type: FLOAT "(" INTNUM "," INTNUM ")" ;
field_type: AUTOINC ;
field_type: BLOB "(" INTNUM ")" ;
field_defs: IDENT field_type ;
field_defs: field_defs "," IDENT field_type ;
primary_key_opt: %empty ;
primary_key_opt: PRIMARY KEY "(" pk_columns ")" ;
pk_columns: IDENT ;
pk_columns: pk_columns "," IDENT ;
create_index_stmt: CREATE unique_opt index_order INDEX IDENT ON STRING "(" index_columns ")" end_opt ;
unique_opt: %empty ;
unique_opt: UNIQUE ;
index_order: %empty ;
index_order: ASC ;
index_order: DESC ;
index_columns: IDENT ;
index_columns: index_columns "," IDENT ;
drop_table_stmt: DROP TABLE STRING end_opt ;
drop_index_stmt: DROP INDEX STRING IDENT end_opt ;
/* 336-351 */
transform_stmt: TRANSFORM transform_columns select_stmt PIVOT sel_expr pivot_in_opt end_opt ;
transform_column: sel_expr ;
transform_column: CAST "(" sel_expr AS cast_type ")" ;
transform_columns: transform_column ;
transform_columns: transform_columns "," transform_column ;
pivot_in_opt: %empty ;
pivot_in_opt: IN "(" pivot_values ")" ;
pivot_in_opt: IN subquery ;
pivot_values: constant ;
pivot_values: pivot_values "," constant ;
union_select: union_head from_clause where_clause range_clause group_clause order_clause ;
union_head: union_kw "*" ;
union_head: union_kw column_list ;
union_kw: union_start ;
union_kw: union_start DISTINCT ;
union_start: SELECT ;
/* 352-354 */
pack_stmt: PACK TABLE table_list ;
zap_stmt: ZAP TABLE table_list ;
reindex_stmt: REINDEX TABLE table_list ;
/* 355: a comma before PRIMARY KEY, as the column list reads naturally */
primary_key_opt: "," PRIMARY KEY "(" pk_columns ")" ;
